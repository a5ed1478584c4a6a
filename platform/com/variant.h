// VARIANT: the tagged value of automation, for the types this system's
// interface uses, and the conversions automation applies between them.
//
// A VARIANT owns what it holds (a BSTR, a reference on an interface); clear
// it with VariantClear. VariantChangeType converts as automation does: a
// number becomes its text, numeric text becomes a number, any non-zero number
// becomes TRUE; what cannot be converted gives DISP_E_TYPEMISMATCH and a
// number out of range DISP_E_OVERFLOW, leaving the destination untouched.
#ifndef SENDWELL_PLATFORM_COM_VARIANT_H_
#define SENDWELL_PLATFORM_COM_VARIANT_H_

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/types.h"

struct IUnknown;
struct IDispatch;

using VARTYPE = uint16_t;
enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
};

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
  VARTYPE vt;
  union {
    int32_t lVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IDispatch* pdispVal;
    IUnknown* punkVal;
    HRESULT scode;
  };
};

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// `dest` may be `src`. Only VT_EMPTY, VT_I4, VT_R8, VT_BOOL and VT_BSTR are
// converted between; anything else must already have the asked type.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t flags, VARTYPE vt);

// Small builders; the results own their content.
VARIANT MakeI4(int32_t value);
VARIANT MakeBool(bool value);
VARIANT MakeR8(double value);
VARIANT MakeBstr(std::string_view utf8);

#endif  // SENDWELL_PLATFORM_COM_VARIANT_H_
