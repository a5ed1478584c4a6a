#include "platform/com/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/com/unknown.h"

void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->dblVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  switch (v->vt) {
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_DISPATCH:
      if (v->pdispVal) v->pdispVal->Release();
      break;
    case VT_UNKNOWN:
      if (v->punkVal) v->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == src) return S_OK;
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
    copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else if (src->vt == VT_DISPATCH && src->pdispVal) {
    src->pdispVal->AddRef();
  } else if (src->vt == VT_UNKNOWN && src->punkVal) {
    src->punkVal->AddRef();
  }
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

namespace {

// Parses numeric text the way automation accepts it: optional blanks, sign,
// digits, fraction and exponent; nothing else may follow but blanks.
bool ParseNumber(const std::string& text, double* value) {
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  if (*begin == '\0') return false;
  char* end = nullptr;
  errno = 0;
  double parsed = strtod(begin, &end);
  if (end == begin || errno == ERANGE) return false;
  // strtod also takes hex, inf and nan; automation does not.
  for (const char* p = begin; p < end; ++p) {
    if ((*p < '0' || *p > '9') && *p != '.' && *p != '-' && *p != '+' && *p != 'e' && *p != 'E') {
      return false;
    }
  }
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  *value = parsed;
  return true;
}

std::string NumberText(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.15g", value);
  return text;
}

HRESULT ToDouble(const VARIANT& src, double* value) {
  switch (src.vt) {
    case VT_EMPTY:
      *value = 0;
      return S_OK;
    case VT_I4:
      *value = src.lVal;
      return S_OK;
    case VT_R8:
      *value = src.dblVal;
      return S_OK;
    case VT_BOOL:
      *value = src.boolVal ? -1 : 0;
      return S_OK;
    case VT_BSTR: {
      std::string text = Utf8FromBstr(src.bstrVal);
      if (text == "True" || text == "true") {
        *value = -1;
        return S_OK;
      }
      if (text == "False" || text == "false") {
        *value = 0;
        return S_OK;
      }
      return ParseNumber(text, value) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, uint16_t, VARTYPE vt) {
  if (src->vt == vt) return VariantCopy(dest, src);
  VARIANT result;
  VariantInit(&result);
  switch (vt) {
    case VT_I4: {
      double value;
      if (HRESULT hr = ToDouble(*src, &value); FAILED(hr)) return hr;
      // Automation rounds half to even.
      double rounded = std::nearbyint(value);
      if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) return DISP_E_OVERFLOW;
      result.vt = VT_I4;
      result.lVal = static_cast<int32_t>(rounded);
      break;
    }
    case VT_R8: {
      double value;
      if (HRESULT hr = ToDouble(*src, &value); FAILED(hr)) return hr;
      result.vt = VT_R8;
      result.dblVal = value;
      break;
    }
    case VT_BOOL: {
      double value;
      if (HRESULT hr = ToDouble(*src, &value); FAILED(hr)) return hr;
      result.vt = VT_BOOL;
      result.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    }
    case VT_BSTR: {
      std::string text;
      switch (src->vt) {
        case VT_EMPTY:
          break;
        case VT_I4:
          text = std::to_string(src->lVal);
          break;
        case VT_R8:
          text = NumberText(src->dblVal);
          break;
        case VT_BOOL:
          text = src->boolVal ? "True" : "False";
          break;
        default:
          return DISP_E_TYPEMISMATCH;
      }
      result.vt = VT_BSTR;
      result.bstrVal = BstrFromUtf8(text);
      if (result.bstrVal == nullptr) return E_OUTOFMEMORY;
      break;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
  VariantClear(dest);
  *dest = result;
  return S_OK;
}

VARIANT MakeI4(int32_t value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT MakeBool(bool value) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT MakeR8(double value) {
  VARIANT v;
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}

VARIANT MakeBstr(std::string_view utf8) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = BstrFromUtf8(utf8);
  return v;
}
