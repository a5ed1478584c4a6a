// ErrorText: why a call on a control failed, as a page writer reads it, with
// the HRESULT a page receives for it.
//
// A fixed buffer with nothing to destroy, so the script host's native
// functions can fill it while C++ helpers run and raise it as a script
// error afterwards (the engine unwinds with longjmp).
#ifndef SENDWELL_HOST_ERROR_TEXT_H_
#define SENDWELL_HOST_ERROR_TEXT_H_

#include <string_view>
#include <type_traits>

#include "platform/com/types.h"

// Longer messages are cut; they carry names and numbers, never data.
constexpr size_t kErrorTextSize = 1024;

struct ErrorText {
  char text[kErrorTextSize] = "";
  // E_FAIL unless the failure had a code of its own.
  HRESULT hr = E_FAIL;

  bool empty() const { return text[0] == '\0'; }
  void Set(std::string_view message);
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
static_assert(std::is_trivially_destructible_v<ErrorText>);

#endif  // SENDWELL_HOST_ERROR_TEXT_H_
