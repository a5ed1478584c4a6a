// Values between the script and automation, converted as a browser's
// script engine converts them.
//
// Script to VARIANT: a whole number in the 32-bit range is VT_I4, any other
// number VT_R8, a string VT_BSTR, a boolean VT_BOOL, undefined VT_EMPTY,
// null VT_NULL, a control's wrapper VT_DISPATCH. Other objects, functions
// and the like cannot be passed: DISP_E_TYPEMISMATCH, as the control would
// answer. Back to the script: VT_I4 and VT_R8 are numbers, VT_BOOL a
// boolean, VT_BSTR a string, VT_EMPTY undefined, VT_NULL null, VT_DISPATCH
// a new wrapper.
#ifndef SENDWELL_HOST_VARIANT_BINDING_H_
#define SENDWELL_HOST_VARIANT_BINDING_H_

#include <duktape.h>

#include "host/script_error.h"
#include "platform/com/variant.h"

// Reads the value at `index` into `value`, which the caller owns and
// clears. False, with the reason in `error`, for a value automation cannot
// carry; `value` is then VT_EMPTY. Never throws.
bool ReadVariant(duk_context* ctx, duk_idx_t index, VARIANT* value, ErrorText* error);

// Pushes `value` and clears it. A type the script cannot hold is a script
// error (raised after the value is cleared).
void PushVariant(duk_context* ctx, VARIANT* value);

#endif  // SENDWELL_HOST_VARIANT_BINDING_H_
