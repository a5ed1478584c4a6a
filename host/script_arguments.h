// Checking the arguments of host functions. Each returns the argument or
// raises a TypeError (RangeError for a number out of range) that names
// `what`, so call them before any C++ object is alive on the frame.
#ifndef SENDWELL_HOST_SCRIPT_ARGUMENTS_H_
#define SENDWELL_HOST_SCRIPT_ARGUMENTS_H_

#include <duktape.h>

// A whole number from `low` to `high`.
int RequireWholeNumber(duk_context* ctx, duk_idx_t index, int low, int high, const char* what);
// A string, not a symbol; the text stays valid while the argument is on
// the stack.
const char* RequireString(duk_context* ctx, duk_idx_t index, duk_size_t* length, const char* what);

#endif  // SENDWELL_HOST_SCRIPT_ARGUMENTS_H_
