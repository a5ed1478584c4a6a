#include "host/script_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void ErrorText::Set(std::string_view message) {
  size_t length = message.size() < kErrorTextSize - 1 ? message.size() : kErrorTextSize - 1;
  memcpy(text, message.data(), length);
  text[length] = '\0';
}

void ErrorText::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
}

void ThrowScriptError(duk_context* ctx, duk_errcode_t kind, const char* message) {
  duk_error_raw(ctx, kind, nullptr, 0, "%s", message);
  abort();  // not reached: the engine unwinds to its catch point
}
