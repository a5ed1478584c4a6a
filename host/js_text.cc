#include "host/js_text.h"

#include "platform/com/bstr.h"

namespace {

// One code unit or code point below U+10000, as one to three bytes.
size_t EncodeBmp(char32_t cp, char* out) {
  if (cp < 0x80) {
    if (out) out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    if (out) {
      out[0] = static_cast<char>(0xC0 | (cp >> 6));
      out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return 2;
  }
  if (out) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return 3;
}

size_t EncodeCodePoint(char32_t cp, char* out) {
  if (cp < 0x10000) return EncodeBmp(cp, out);
  char32_t v = cp - 0x10000;
  size_t n = EncodeBmp(0xD800 + (v >> 10), out);
  return n + EncodeBmp(0xDC00 + (v & 0x3FF), out ? out + n : nullptr);
}

}  // namespace

std::u16string Utf16FromJs(std::string_view js) {
  return Utf16FromUtf8(js, /*keep_surrogates=*/true);
}

std::string Utf8FromJs(std::string_view js) { return Utf8FromUtf16(Utf16FromJs(js)); }

size_t EncodeJsFromUtf16(std::u16string_view units, char* out) {
  size_t length = 0;
  for (char16_t unit : units) length += EncodeBmp(unit, out ? out + length : nullptr);
  return length;
}

size_t EncodeJsFromUtf8(std::string_view text, char* out) {
  size_t length = 0;
  for (size_t i = 0; i < text.size();) {
    length += EncodeCodePoint(DecodeUtf8(text, i), out ? out + length : nullptr);
  }
  return length;
}

namespace {

// Measures, then encodes straight into an engine buffer that becomes the
// string.
template <typename View>
void PushEncoded(duk_context* ctx, View view, size_t (*encode)(View, char*)) {
  size_t size = encode(view, nullptr);
  encode(view, static_cast<char*>(duk_push_fixed_buffer(ctx, size)));
  duk_buffer_to_string(ctx, -1);
}

}  // namespace

void PushJsFromUtf8(duk_context* ctx, const char* text, size_t length) {
  PushEncoded<std::string_view>(ctx, std::string_view(text, length), EncodeJsFromUtf8);
}

void PushJsFromUtf16(duk_context* ctx, const char16_t* units, size_t length) {
  PushEncoded<std::u16string_view>(ctx, std::u16string_view(units, length), EncodeJsFromUtf16);
}
