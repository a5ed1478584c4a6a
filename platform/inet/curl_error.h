// Translation of curl's failures into the internet client's error numbers.
//
// The number is chosen from curl's result and what the handle knows about
// the failure (the certificate check's verdict, the socket error, a proxy's
// answer to the tunnel request); the text is our wording for that number
// with curl's own account of the cause in parentheses. A proxy that refuses
// the tunnel gives ERROR_INTERNET_EXTENDED_ERROR, whose text is the proxy's
// answer.
#ifndef SENDWELL_PLATFORM_INET_CURL_ERROR_H_
#define SENDWELL_PLATFORM_INET_CURL_ERROR_H_

#include <curl/curl.h>

#include <cstdint>

#include "platform/inet/internet_exception.h"

namespace inet {

// `error_buffer` is the handle's CURLOPT_ERRORBUFFER (may be empty).
CInternetException CurlFailure(CURL* easy, CURLcode result, const char* error_buffer,
                               uintptr_t context);

}  // namespace inet

#endif  // SENDWELL_PLATFORM_INET_CURL_ERROR_H_
