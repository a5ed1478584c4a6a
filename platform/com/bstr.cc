/*
 * Implements the BSTR allocator and the UTF-8/UTF-16 conversions. Each BSTR is one malloc block
 * holding a 32-bit byte count, the characters, then a NUL, and callers get a pointer to the
 * characters. SysAllocStringLen builds every string, while SysFreeString and SysStringLen step
 * back from that pointer to the block's start. DecodeUtf8 and EncodeUtf8 each handle one code
 * point, and the two bulk converters loop over them, joining or splitting surrogate pairs on the
 * UTF-16 side.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  // Caps the length so the byte count, the prefix and the terminator together still fit in 32
  // bits; a larger request gives nullptr, as running out of memory does.
  if (length > (UINT32_MAX - 8) / sizeof(OLECHAR)) return nullptr;
  uint32_t bytes = length * sizeof(OLECHAR);
  // Example: a length of 3 gives 6 bytes and a 12-byte block, made of 4 bytes for the count, 6 for
  // the characters and 2 for the NUL.
  auto* block = static_cast<char*>(malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  memcpy(block, &bytes, sizeof bytes);
  auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
  if (text != nullptr) {
    memcpy(chars, text, bytes);
  } else {
    // A null text yields a zero-filled string of the requested length.
    memset(chars, 0, bytes);
  }
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  uint32_t length = 0;
  while (text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  // Frees from the start of the block, the address malloc returned, not from the character
  // pointer.
  if (text != nullptr) free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

uint32_t SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t bytes;
  memcpy(&bytes, reinterpret_cast<char*>(text) - sizeof(uint32_t), sizeof bytes);
  // The prefix counts bytes, so 6 bytes reads back as 3 characters; embedded NULs are included in
  // the count.
  return bytes / sizeof(OLECHAR);
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// A bad lead byte consumes only itself. A bad continuation byte stops the decode with the bytes
// before it consumed, so the next call starts at the bad byte.
char32_t DecodeUtf8(std::string_view text, size_t& i, bool keep_surrogates) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  // Overlong forms and values past U+10FFFF both give U+FFFD. For example, the letter 0x41 written
  // in two bytes decodes to 0x41, which is below min 0x80.
  if (cp < min || cp > 0x10FFFF) return kReplacement;
  if (!keep_surrogates && cp >= 0xD800 && cp <= 0xDFFF) return kReplacement;
  return cp;
}

std::u16string Utf16FromUtf8(std::string_view text, bool keep_surrogates) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = DecodeUtf8(text, i, keep_surrogates);
    // Splits a supplementary code point into a pair. For U+1F600, subtracting 0x10000 gives
    // 0xF600, which becomes 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // Only a high surrogate followed by a low one is combined; any other unit in the surrogate
    // range becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    EncodeUtf8(cp, out);
  }
  return out;
}

BSTR BstrFromUtf8(std::string_view text) {
  std::u16string wide = Utf16FromUtf8(text);
  // The length is passed explicitly, so NULs inside the text survive.
  return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::string Utf8FromBstr(BSTR text) {
  // A nullptr BSTR has length 0 and converts to an empty string.
  return Utf8FromUtf16(std::u16string_view(text, SysStringLen(text)));
}
