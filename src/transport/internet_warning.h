// How an internet-client failure reaches the user: the standard warning, a
// message box with no owner, caption "WARNING", an OK button and the
// exclamation icon, showing the failure's text cut to the caller's buffer.
#ifndef SENDWELL_SRC_TRANSPORT_INTERNET_WARNING_H_
#define SENDWELL_SRC_TRANSPORT_INTERNET_WARNING_H_

#include "platform/inet/internet_exception.h"

// The buffers the callers show the text through, terminator included.
constexpr unsigned kUploadErrorBuffer = 496;
constexpr unsigned kDownloadErrorBuffer = 1024;

void ShowInternetWarning(const CInternetException& error, unsigned bufferSize);

#endif  // SENDWELL_SRC_TRANSPORT_INTERNET_WARNING_H_
