// Values between a page's JSON and automation, converted as the script
// host converts a script's values, so a page in a browser and a page script
// give the control the same VARIANTs.
//
// JSON to VARIANT: a whole number from -2147483648 to 2147483647 is VT_I4,
// any other number VT_R8, a string VT_BSTR, a boolean VT_BOOL, null VT_NULL.
// Arrays and objects cannot be passed: DISP_E_TYPEMISMATCH, as the control
// would answer. Back to JSON: VT_I4 and VT_R8 are numbers (a NaN or an
// infinity, which JSON cannot hold, is null), VT_BOOL a boolean, VT_BSTR a
// string, VT_EMPTY and VT_NULL null. Any other type (an object a method
// handed out) cannot travel to a page: DISP_E_TYPEMISMATCH.
#ifndef SENDWELL_BRIDGE_JSON_VARIANT_H_
#define SENDWELL_BRIDGE_JSON_VARIANT_H_

#include <nlohmann/json.hpp>

#include "host/error_text.h"
#include "platform/com/variant.h"

// `value` is the caller's to clear; VT_EMPTY after a failure.
bool VariantFromJson(const nlohmann::json& json, VARIANT* value, ErrorText* error);

// Leaves `value` as it is.
bool JsonFromVariant(const VARIANT& value, nlohmann::json* json, ErrorText* error);

#endif  // SENDWELL_BRIDGE_JSON_VARIANT_H_
