#include "host/error_text.h"

#include <cstdarg>
#include <cstdio>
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
