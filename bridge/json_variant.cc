#include "bridge/json_variant.h"

#include <cmath>
#include <cstdint>

#include "host/hresult_text.h"

namespace {

bool IsInt32(double number) {
  return std::trunc(number) == number && number >= INT32_MIN && number <= INT32_MAX;
}

void TypeMismatch(const char* what, ErrorText* error) {
  error->hr = DISP_E_TYPEMISMATCH;
  error->Format("cannot pass %s to the control: %s", what,
                DescribeHResult(DISP_E_TYPEMISMATCH).c_str());
}

}  // namespace

bool VariantFromJson(const nlohmann::json& json, VARIANT* value, ErrorText* error) {
  VariantInit(value);
  switch (json.type()) {
    case nlohmann::json::value_t::null:
      value->vt = VT_NULL;
      return true;
    case nlohmann::json::value_t::boolean:
      *value = MakeBool(json.get<bool>());
      return true;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: {
      double number = json.get<double>();
      *value = IsInt32(number) ? MakeI4(static_cast<int32_t>(number)) : MakeR8(number);
      return true;
    }
    case nlohmann::json::value_t::string: {
      const std::string& text = json.get_ref<const std::string&>();
      value->vt = VT_BSTR;
      value->bstrVal = BstrFromUtf8(text);
      if (value->bstrVal != nullptr) return true;
      value->vt = VT_EMPTY;
      error->hr = E_OUTOFMEMORY;
      error->Format("the text does not fit in memory: %s", DescribeHResult(E_OUTOFMEMORY).c_str());
      return false;
    }
    case nlohmann::json::value_t::array:
      TypeMismatch("an array", error);
      return false;
    default:
      TypeMismatch("an object", error);
      return false;
  }
}

bool JsonFromVariant(const VARIANT& value, nlohmann::json* json, ErrorText* error) {
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:  // an optional argument left out
      *json = nullptr;
      return true;
    case VT_I4:
      *json = value.lVal;
      return true;
    case VT_R8:
      if (std::isfinite(value.dblVal)) {
        *json = value.dblVal;
      } else {
        *json = nullptr;
      }
      return true;
    case VT_BOOL:
      *json = value.boolVal != 0;
      return true;
    case VT_BSTR:
      *json = Utf8FromBstr(value.bstrVal);
      return true;
    default:
      error->hr = DISP_E_TYPEMISMATCH;
      error->Format("the control answered with a value of type %u, which a page cannot hold: %s",
                    static_cast<unsigned>(value.vt), DescribeHResult(DISP_E_TYPEMISMATCH).c_str());
      return false;
  }
}
