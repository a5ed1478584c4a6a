// Raising script errors from native functions.
//
// Duktape raises an error with longjmp, which skips C++ destructors. A
// native function therefore prepares its message in an ErrorText, a fixed
// buffer with nothing to destroy, while its C++ helpers run, lets every
// object with a destructor go out of scope, and only then throws. Errors
// are raised without a C file and line, so the engine blames the script
// line that made the call.
#ifndef SENDWELL_HOST_SCRIPT_ERROR_H_
#define SENDWELL_HOST_SCRIPT_ERROR_H_

#include <duktape.h>

#include "host/error_text.h"

// Raises `kind` (DUK_ERR_ERROR, DUK_ERR_TYPE_ERROR, ...) with the message.
[[noreturn]] void ThrowScriptError(duk_context* ctx, duk_errcode_t kind, const char* message);
[[noreturn]] inline void ThrowScriptError(duk_context* ctx, const ErrorText& error) {
  ThrowScriptError(ctx, DUK_ERR_ERROR, error.text);
}

#endif  // SENDWELL_HOST_SCRIPT_ERROR_H_
