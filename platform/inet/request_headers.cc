#include "platform/inet/request_headers.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "platform/inet/inet_constants.h"

namespace inet {

namespace {

struct HeaderLine {
  std::string_view name;
  std::string_view value;
};

bool IsTokenChar(unsigned char c) {
  return c > 0x20 && c < 0x7f &&
         std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool ParseLine(std::string_view line, HeaderLine* out) {
  size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  std::string_view name = line.substr(0, colon);
  for (unsigned char c : name) {
    if (!IsTokenChar(c)) return false;
  }
  std::string_view value = Trim(line.substr(colon + 1));
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  *out = {name, value};
  return true;
}

std::string_view NameOf(const std::string& line) {
  return std::string_view(line).substr(0, line.find(':'));
}

}  // namespace

bool RequestHeaders::Add(std::string_view text, uint32_t flags) {
  std::vector<HeaderLine> parsed;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (Trim(line).empty()) continue;
    HeaderLine header;
    if (!ParseLine(line, &header)) return false;
    parsed.push_back(header);
  }

  std::vector<std::string> lines = lines_;
  for (const HeaderLine& header : parsed) {
    std::string line = std::string(header.name) + ": " + std::string(header.value);
    auto same = [&](const std::string& l) { return SameName(NameOf(l), header.name); };
    bool present = std::any_of(lines.begin(), lines.end(), same);
    if (flags & HTTP_ADDREQ_FLAG_REPLACE) {
      lines.erase(std::remove_if(lines.begin(), lines.end(), same), lines.end());
      if (!header.value.empty() && (present || (flags & HTTP_ADDREQ_FLAG_ADD))) {
        lines.push_back(std::move(line));
      }
    } else if (flags & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
      if (!present) lines.push_back(std::move(line));
    } else {
      lines.push_back(std::move(line));
    }
  }
  lines_ = std::move(lines);
  return true;
}

bool RequestHeaders::Has(std::string_view name) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return SameName(NameOf(l), name); });
}

}  // namespace inet
