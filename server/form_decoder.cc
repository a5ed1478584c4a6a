/*
 * Decodes URL-encoded form bodies in one pass. DecodeForm splits on '&', then on the first '=' of
 * each field, and decodes both halves with DecodeFormComponent. FormValue scans the result in
 * order for the first name that matches ignoring ASCII case.
 */
#include "server/form_decoder.h"

#include <strings.h>

namespace sendwell_server {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeFormComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // "%2C" gives 2*16 + 12 = 44, a comma, and i moves past both digits.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

FormFields DecodeForm(std::string_view body) {
  FormFields fields;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view field = body.substr(0, amp);
    // With no '&' left, the rest of the body is consumed.
    body.remove_prefix(amp == std::string_view::npos ? body.size() : amp + 1);
    if (field.empty()) continue;
    size_t equals = field.find('=');
    if (equals == std::string_view::npos) {
      fields.emplace_back(DecodeFormComponent(field), "");
    } else {
      fields.emplace_back(DecodeFormComponent(field.substr(0, equals)),
                          DecodeFormComponent(field.substr(equals + 1)));
    }
  }
  return fields;
}

std::optional<std::string> FormValue(const FormFields& fields, std::string_view name) {
  for (const auto& [key, value] : fields) {
    // Sizes are compared first, so strncasecmp never reads past the key.
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace sendwell_server
