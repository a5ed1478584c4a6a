/*
 * Maps the client's error numbers to user text and builds CInternetException values.
 * InternetErrorText searches kErrorTexts linearly. The one-argument constructor uses that wording
 * plus a period. MakeInternetException adds a detail in parentheses, and GetErrorMessage copies
 * the text into a caller's buffer with truncation.
 */
#include "platform/inet/internet_exception.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/inet/inet_constants.h"

namespace {

struct ErrorText {
  uint32_t error;
  const char* text;
};

// Texts carry no final period; callers add one. Numbers missing from this table give an empty
// view.
constexpr ErrorText kErrorTexts[] = {
    {ERROR_INTERNET_OUT_OF_HANDLES, "No more internet connections can be opened at this time"},
    {ERROR_INTERNET_TIMEOUT, "The server did not answer in time"},
    {ERROR_INTERNET_EXTENDED_ERROR, "The server reported an error"},
    {ERROR_INTERNET_INTERNAL_ERROR, "The internet client failed internally"},
    {ERROR_INTERNET_INVALID_URL, "The address is not a valid URL"},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME,
     "The address does not use https, the only scheme this client uses"},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name could not be resolved"},
    {ERROR_INTERNET_INVALID_OPERATION, "This operation is not valid for the request"},
    {ERROR_INTERNET_OPERATION_CANCELLED,
     "The operation was cancelled because its session was closed"},
    {ERROR_INTERNET_INCORRECT_HANDLE_STATE,
     "The request is not in a state that allows this operation"},
    {ERROR_INTERNET_CANNOT_CONNECT, "A connection to the server could not be made"},
    {ERROR_INTERNET_CONNECTION_ABORTED,
     "The connection to the server ended before the transfer was complete"},
    {ERROR_INTERNET_CONNECTION_RESET, "The connection to the server was reset"},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID,
     "The server's security certificate has expired or is not yet valid"},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID,
     "The server's security certificate was issued for a different name"},
    {ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR,
     "The server redirected to an unencrypted (http) address, which was refused"},
    {ERROR_INTERNET_INVALID_CA,
     "The server's security certificate comes from an authority that is not trusted"},
    {ERROR_HTTP_INVALID_SERVER_RESPONSE, "The server's response could not be understood"},
    {ERROR_HTTP_REDIRECT_FAILED, "The server redirected too many times"},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR,
     "A secure connection to the server could not be set up"},
    {ERROR_INTERNET_SEC_INVALID_CERT, "The server's security certificate is not valid"},
};

}  // namespace

std::string_view InternetErrorText(uint32_t error) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.error == error) return e.text;
  }
  return {};
}

CInternetException::CInternetException(uint32_t error, uintptr_t context)
    : m_dwError(error), m_dwContext(context) {
  std::string_view base = InternetErrorText(error);
  // An unknown number leaves text_ empty, so GetErrorMessage returns false.
  if (!base.empty()) text_ = std::string(base) + ".";
}

// The text is stored as given, and no period is added.
CInternetException::CInternetException(uint32_t error, std::string text, uintptr_t context)
    : m_dwError(error), m_dwContext(context), text_(std::move(text)) {}

bool CInternetException::GetErrorMessage(char* buf, unsigned size) const {
  if (buf == nullptr || size == 0) return false;
  // size - 1 leaves room for the NUL. For example, text "Abc." with size 3 gives "Ab" and still
  // returns true. Empty text writes "" and returns false.
  size_t n = std::min<size_t>(text_.size(), size - 1);
  std::memcpy(buf, text_.data(), n);
  buf[n] = '\0';
  return !text_.empty();
}

CInternetException MakeInternetException(uint32_t error, std::string_view detail,
                                         uintptr_t context) {
  std::string_view base = InternetErrorText(error);
  // Without a wording, the detail alone becomes the text. For example, 12005 with detail "bad
  // host" gives "The address is not a valid URL (bad host).", and an unknown number with "oops"
  // gives "oops.".
  std::string text(base.empty() ? detail : base);
  if (!base.empty() && !detail.empty()) {
    text += " (";
    text += detail;
    text += ")";
  }
  // A period is added only when the text does not already end with one. After a parenthesized
  // detail the last character is ')', so one is always added.
  if (!text.empty() && text.back() != '.') text += ".";
  return CInternetException(error, std::move(text), context);
}
