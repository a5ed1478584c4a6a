/*
 * Converts values between the script engine and automation VARIANTs. ReadVariant maps a script
 * value to nothing, VT_NULL, VT_BOOL, VT_I4 or VT_R8, VT_BSTR, or the IDispatch of a control
 * wrapper, and reports any other value as a type mismatch. PushVariant does the reverse, wrapping
 * each returned IDispatch in a new ScriptedControl that the ScriptHost owns, and clears the
 * VARIANT it has consumed.
 */
#include "host/variant_binding.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "host/control_binding.h"
#include "host/hresult_text.h"
#include "host/js_text.h"
#include "host/script_host.h"

namespace {

BSTR BstrFromJs(const char* text, size_t length) {
  std::u16string units = Utf16FromJs(std::string_view(text, length));
  return SysAllocStringLen(units.data(), static_cast<uint32_t>(units.size()));
}

// Whole numbers within int32 range go as VT_I4 and the rest as VT_R8: 3 gives VT_I4, while 3.5 and
// 2147483648 give VT_R8.
bool IsInt32(double number) {
  return std::trunc(number) == number && number >= INT32_MIN && number <= INT32_MAX;
}

// Names a refused value for the error; arrays and functions are tested before plain objects
// because they are objects too.
const char* Refused(duk_context* ctx, duk_idx_t index) {
  if (duk_is_function(ctx, index)) return "a function";
  if (duk_is_array(ctx, index)) return "an array";
  if (duk_is_symbol(ctx, index)) return "a symbol";
  if (duk_is_buffer_data(ctx, index)) return "a buffer";
  if (duk_is_object(ctx, index)) return "an object";
  return "this value";
}

// A wrapper for an object a method or property handed out.
uint32_t AdoptDispatch(duk_context* ctx, IDispatch* dispatch) {
  // The new ScriptedControl adopts one reference, so this AddRef keeps it apart from the VARIANT's
  // reference, which PushVariant later clears.
  dispatch->AddRef();
  return ScriptHost::Of(ctx).AdoptControl(std::make_unique<ScriptedControl>(dispatch, ""));
}

}  // namespace

bool ReadVariant(duk_context* ctx, duk_idx_t index, VARIANT* value, ErrorText* error) {
  // Initialised first, so undefined and missing arguments pass as VT_EMPTY and a failure leaves
  // nothing to free.
  VariantInit(value);
  switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_UNDEFINED:
    case DUK_TYPE_NONE:
      return true;
    case DUK_TYPE_NULL:
      value->vt = VT_NULL;
      return true;
    case DUK_TYPE_BOOLEAN:
      *value = MakeBool(duk_get_boolean(ctx, index) != 0);
      return true;
    case DUK_TYPE_NUMBER: {
      double number = duk_get_number(ctx, index);
      *value = IsInt32(number) ? MakeI4(static_cast<int32_t>(number)) : MakeR8(number);
      return true;
    }
    case DUK_TYPE_STRING:
      // Symbols count as strings in the engine; break sends them to the refusal below.
      if (duk_is_symbol(ctx, index)) break;
      {
        duk_size_t length = 0;
        const char* text = duk_get_lstring(ctx, index, &length);
        value->vt = VT_BSTR;
        value->bstrVal = BstrFromJs(text, length);
        if (value->bstrVal == nullptr) {
          // Reset so that the VARIANT does not claim a string it lacks.
          value->vt = VT_EMPTY;
          error->Format("the text does not fit in memory: %s",
                        DescribeHResult(E_OUTOFMEMORY).c_str());
          return false;
        }
      }
      return true;
    case DUK_TYPE_OBJECT: {
      uint32_t id = ControlIdAt(ctx, index);
      ScriptedControl* control = id ? ScriptHost::Of(ctx).FindControl(id) : nullptr;
      // Only wrappers of live controls pass: a plain object gives id 0, and a released control has
      // no IDispatch.
      if (control == nullptr || control->dispatch() == nullptr) break;
      value->vt = VT_DISPATCH;
      value->pdispVal = control->dispatch();
      // The VARIANT takes its own reference, which the caller's VariantClear releases.
      value->pdispVal->AddRef();
      return true;
    }
    default:
      break;
  }
  error->Format("cannot pass %s to the control: %s", Refused(ctx, index),
                DescribeHResult(DISP_E_TYPEMISMATCH).c_str());
  return false;
}

void PushVariant(duk_context* ctx, VARIANT* value) {
  switch (value->vt) {
    case VT_EMPTY:
    case VT_ERROR:  // an optional argument left out
      duk_push_undefined(ctx);
      break;
    case VT_NULL:
      duk_push_null(ctx);
      break;
    case VT_I4:
      duk_push_int(ctx, value->lVal);
      break;
    case VT_R8:
      duk_push_number(ctx, value->dblVal);
      break;
    case VT_BOOL:
      duk_push_boolean(ctx, value->boolVal != 0);
      break;
    case VT_BSTR:
      PushJsFromUtf16(ctx, value->bstrVal, SysStringLen(value->bstrVal));
      break;
    case VT_DISPATCH:
      if (value->pdispVal == nullptr) {
        duk_push_null(ctx);
      } else {
        // A non-null object becomes a new wrapper each time, even when the same object was wrapped
        // before.
        PushControl(ctx, AdoptDispatch(ctx, value->pdispVal));
      }
      break;
    default: {
      VARTYPE type = value->vt;
      // Cleared before duk_error_raw, which does not return.
      VariantClear(value);
      duk_error_raw(ctx, DUK_ERR_TYPE_ERROR, nullptr, 0,
                    "the control answered with a value of type %u, which a script cannot hold",
                    static_cast<unsigned>(type));
    }
  }
  // Every path that returns clears the value, so the caller hands over ownership of it.
  VariantClear(value);
}
