// CInternetException: the failure of a call into the internet client.
//
// Every failing operation of CInternetSession, CHttpConnection and CHttpFile
// throws one BY VALUE (catch it by reference); adding headers and querying
// the status report failure by their result instead. It carries the classic
// error number (inet_constants.h), the context value of the object that
// failed, and a text for the user: our wording for the number, usually
// followed by the specific cause in parentheses. For
// ERROR_INTERNET_EXTENDED_ERROR the text is the last response text the
// server (or proxy) sent. A plain value: copy it freely, any thread.
#ifndef SENDWELL_PLATFORM_INET_INTERNET_EXCEPTION_H_
#define SENDWELL_PLATFORM_INET_INTERNET_EXCEPTION_H_

#include <cstdint>
#include <string>
#include <string_view>

class CInternetException {
 public:
  // The text is our wording for `error` (empty for a number we have none for).
  explicit CInternetException(uint32_t error, uintptr_t context = 1);
  CInternetException(uint32_t error, std::string text, uintptr_t context = 1);

  uint32_t m_dwError;
  uintptr_t m_dwContext;

  // Copies the text into buf, cut to size - 1 characters, NUL-terminated.
  // Returns false (buf set to "" when size > 0) when there is no text.
  bool GetErrorMessage(char* buf, unsigned size) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Our wording for an error number, one sentence without a final period;
// empty for a number we have no text for.
std::string_view InternetErrorText(uint32_t error);

// The exception for `error` with our wording followed by " (detail)" when
// detail is not empty, and a final period.
CInternetException MakeInternetException(uint32_t error, std::string_view detail,
                                         uintptr_t context = 1);

#endif  // SENDWELL_PLATFORM_INET_INTERNET_EXCEPTION_H_
