// CInternetSession: the internet client's session, the root of every
// connection and request, in the manner of the classic framework class.
//
// A session carries the user-agent text and the proxy choice, and keeps the
// connections of all its requests for reuse. It speaks HTTPS only, and
// always verifies the server's certificate against the system's trust
// store, or against the CA file named by SSL_CERT_FILE (else CURL_CA_BUNDLE)
// when one is set. The preconfigured access type takes its proxy from
// https_proxy / no_proxy; INTERNET_OPEN_TYPE_DIRECT never uses one.
//
// Everything runs on the calling thread: a transfer moves while one of its
// calls blocks and, between calls, while the UI backend's event loop waits
// for its next event (platform/ui/background_work.h): a body being sent
// drains from its write-behind queue, a body being received is read ahead
// into a bounded queue. Time-outs (read when the session opens):
// connecting, including the TLS handshake, may take 30 s; a blocking call
// that moves no byte for 120 s fails with ERROR_INTERNET_TIMEOUT, except
// that once a whole request body is sent the answer is awaited 120 s plus
// kAnswerWaitPerGiB for each GiB of the body, since the server may have to
// process it before it answers. Time spent by the caller between calls
// never counts. SENDWELL_INET_CONNECT_TIMEOUT_MS and
// SENDWELL_INET_STALL_TIMEOUT_MS override the first two (for tests).
//
// Ownership: connections and files returned here belong to the caller, who
// deletes them, normally request, then connection, then session. Closing
// the session first is safe: its remaining requests are cancelled and then
// fail with ERROR_INTERNET_OPERATION_CANCELLED. Failures throw
// CInternetException (internet_exception.h).
#ifndef SENDWELL_PLATFORM_INET_INTERNET_SESSION_H_
#define SENDWELL_PLATFORM_INET_INTERNET_SESSION_H_

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/inet/http_connection.h"
#include "platform/inet/http_file.h"
#include "platform/inet/inet_constants.h"
#include "platform/inet/internet_exception.h"

namespace inet {
class SessionEngine;
}

class CInternetSession {
 public:
  // agent: the User-Agent text; nullptr stands for the program's name.
  // accessType: INTERNET_OPEN_TYPE_PRECONFIG or INTERNET_OPEN_TYPE_DIRECT.
  // Throws when the session cannot be opened.
  explicit CInternetSession(const char* agent = nullptr, uintptr_t context = 1,
                            uint32_t accessType = INTERNET_OPEN_TYPE_PRECONFIG);
  virtual ~CInternetSession();  // closes
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  // A connection to server:port (0 means 443); nothing is sent until a
  // request on it is sent. Throws for an empty server name.
  CHttpConnection* GetHttpConnection(const char* server,
                                     uint16_t port = INTERNET_DEFAULT_HTTPS_PORT,
                                     const char* user = nullptr, const char* password = nullptr);

  // GETs an https URL and returns the answered response (status, headers
  // and body readable). Redirects are followed, at most kMaxRedirects, and
  // only to https: a redirect to any other scheme throws
  // ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR without a request to it. With
  // INTERNET_FLAG_NO_AUTO_REDIRECT in flags the redirect is the answer.
  // headers: extra header lines ("\n"- or "\r\n"-separated), length -1 or
  // 0 for a NUL-terminated text.
  CHttpFile* OpenURL(const char* url, uintptr_t context = 1,
                     uint32_t flags = INTERNET_FLAG_TRANSFER_BINARY, const char* headers = nullptr,
                     uint32_t headersLength = 0);

  // Cancels what is still open; later calls on the session throw
  // ERROR_INTERNET_INCORRECT_HANDLE_STATE. Closing twice is harmless.
  void Close();

  uintptr_t GetContext() const { return context_; }

  static constexpr int kMaxRedirects = 5;

  // Time-outs a session starts with, and the variables (whole
  // milliseconds) that override them.
  static constexpr std::chrono::milliseconds kDefaultConnectTimeout{30'000};
  static constexpr std::chrono::milliseconds kDefaultStallTimeout{120'000};
  static constexpr char kConnectTimeoutVariable[] = "SENDWELL_INET_CONNECT_TIMEOUT_MS";
  static constexpr char kStallTimeoutVariable[] = "SENDWELL_INET_STALL_TIMEOUT_MS";
  // The wait for an answer after a request body grows by this per GiB of
  // the body: a server that unpacks and stores tens of GiB takes minutes.
  static constexpr std::chrono::seconds kAnswerWaitPerGiB{60};

 private:
  uintptr_t context_;
  std::shared_ptr<inet::SessionEngine> engine_;
};

// Installs a function that a blocking call of the client runs at most every
// 50 ms while it waits (spooling a body, a slow send or read), so that a
// window can repaint; nullptr (the default) removes it. The hook must not
// call back into the client: a nested call that has to wait throws
// ERROR_INTERNET_INCORRECT_HANDLE_STATE. Process-wide; one thread.
void SetInternetIdleHook(void (*hook)());

#endif  // SENDWELL_PLATFORM_INET_INTERNET_SESSION_H_
