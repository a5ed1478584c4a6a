// BSTR: the length-prefixed UTF-16 string of automation.
//
// A BSTR points at the first character; the 32-bit byte length sits just
// before it and a NUL follows the last character, so it can hold NULs of its
// own. nullptr is a valid BSTR and means the empty string. Whoever receives a
// BSTR from a call owns it and frees it with SysFreeString.
//
// Inside the system every string is UTF-8; these conversions are the only
// place where text changes form. Ill-formed input becomes U+FFFD.
#ifndef SENDWELL_PLATFORM_COM_BSTR_H_
#define SENDWELL_PLATFORM_COM_BSTR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// nullptr when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

// With keep_surrogates, a surrogate encoded on its own (as script engines
// store text, CESU-8) stays that code unit instead of becoming U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text, bool keep_surrogates = false);
std::string Utf8FromUtf16(std::u16string_view text);

// One code point decoded from UTF-8 at text[i], advancing i past it;
// ill-formed bytes give U+FFFD, and so does a surrogate unless
// keep_surrogates.
char32_t DecodeUtf8(std::string_view text, size_t& i, bool keep_surrogates = false);

// A new BSTR holding `text`; nullptr when memory runs out.
BSTR BstrFromUtf8(std::string_view text);
std::string Utf8FromBstr(BSTR text);

// Owns one BSTR for the length of a scope.
class CComBSTR {
 public:
  CComBSTR() = default;
  explicit CComBSTR(std::string_view utf8) : text_(BstrFromUtf8(utf8)) {}
  ~CComBSTR() { SysFreeString(text_); }
  CComBSTR(const CComBSTR&) = delete;
  CComBSTR& operator=(const CComBSTR&) = delete;

  BSTR get() const { return text_; }
  BSTR* receive() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  std::string utf8() const { return Utf8FromBstr(text_); }

 private:
  BSTR text_ = nullptr;
};

#endif  // SENDWELL_PLATFORM_COM_BSTR_H_
