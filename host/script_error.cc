#include "host/script_error.h"

#include <cstdlib>

void ThrowScriptError(duk_context* ctx, duk_errcode_t kind, const char* message) {
  duk_error_raw(ctx, kind, nullptr, 0, "%s", message);
  abort();  // not reached: the engine unwinds to its catch point
}
