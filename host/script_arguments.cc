#include "host/script_arguments.h"

#include "host/script_error.h"

int RequireWholeNumber(duk_context* ctx, duk_idx_t index, int low, int high, const char* what) {
  if (!duk_is_number(ctx, index)) {
    ErrorText error;
    error.Format("%s must be a whole number", what);
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, error.text);
  }
  double value = duk_get_number(ctx, index);
  if (!(value >= low && value <= high) || value != static_cast<int>(value)) {
    ErrorText error;
    error.Format("%s must be a whole number from %d to %d", what, low, high);
    ThrowScriptError(ctx, DUK_ERR_RANGE_ERROR, error.text);
  }
  return static_cast<int>(value);
}

const char* RequireString(duk_context* ctx, duk_idx_t index, duk_size_t* length, const char* what) {
  if (!duk_is_string(ctx, index) || duk_is_symbol(ctx, index)) {
    ErrorText error;
    error.Format("%s must be a string", what);
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, error.text);
  }
  return duk_get_lstring(ctx, index, length);
}
