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

std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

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
