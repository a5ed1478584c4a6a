// CHttpConnection: a session's link to one HTTPS server and port, from
// which requests are opened.
//
// Made by CInternetSession::GetHttpConnection and deleted by the caller,
// after its requests. It holds no socket of its own: requests share the
// session's connection cache, so consecutive requests to the same server
// reuse one TLS connection whenever the server keeps it open. A request
// stays usable after its connection is closed or deleted. One thread.
#ifndef SENDWELL_PLATFORM_INET_HTTP_CONNECTION_H_
#define SENDWELL_PLATFORM_INET_HTTP_CONNECTION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/inet/http_file.h"
#include "platform/inet/inet_constants.h"

namespace inet {
class SessionEngine;
}

class CHttpConnection {
 public:
  ~CHttpConnection();
  CHttpConnection(const CHttpConnection&) = delete;
  CHttpConnection& operator=(const CHttpConnection&) = delete;

  // Opens (does not send) a request; the caller deletes it.
  //   verb     "POST", "GET", ...; nullptr means "GET".
  //   object   the path and query; nullptr or "" means "/".
  //   referer  sent as Referer when not nullptr.
  //   acceptTypes  nullptr-terminated list sent as one Accept line; nullptr
  //            leaves curl's "Accept: */*".
  //   version  "HTTP/1.0" or "HTTP/1.1"; nullptr means HTTP/1.1. An
  //            HTTP/1.0 request asks for Connection: Keep-Alive, so its
  //            connection can still be reused.
  //   flags    must hold INTERNET_FLAG_SECURE: a request that would travel
  //            in clear throws ERROR_INTERNET_UNRECOGNIZED_SCHEME. A GET
  //            without INTERNET_FLAG_NO_AUTO_REDIRECT follows redirects as
  //            CInternetSession::OpenURL does; nothing else ever does, so a
  //            redirect answering a POST is that POST's answer.
  // The request starts with a User-Agent line holding the session's agent.
  // Throws for a closed connection or session, a bad version, or an object
  // that makes an invalid URL.
  CHttpFile* OpenRequest(const char* verb, const char* object, const char* referer = nullptr,
                         uintptr_t context = 1, const char** acceptTypes = nullptr,
                         const char* version = nullptr,
                         uint32_t flags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_SECURE);

  void Close();

  const std::string& server() const { return server_; }
  uint16_t port() const { return port_; }

 private:
  friend class CInternetSession;
  CHttpConnection(std::shared_ptr<inet::SessionEngine> engine, std::string server, uint16_t port,
                  std::string user, std::string password);

  std::shared_ptr<inet::SessionEngine> engine_;
  std::string server_;
  uint16_t port_;
  std::string user_;
  std::string password_;
  bool closed_ = false;
};

#endif  // SENDWELL_PLATFORM_INET_HTTP_CONNECTION_H_
