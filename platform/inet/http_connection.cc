#include "platform/inet/http_connection.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/inet/curl_request.h"
#include "platform/inet/https_url.h"
#include "platform/inet/internet_exception.h"
#include "platform/inet/session_engine.h"

CHttpConnection::CHttpConnection(std::shared_ptr<inet::SessionEngine> engine, std::string server,
                                 uint16_t port, std::string user, std::string password)
    : engine_(std::move(engine)),
      server_(std::move(server)),
      port_(port),
      user_(std::move(user)),
      password_(std::move(password)) {}

CHttpConnection::~CHttpConnection() = default;

void CHttpConnection::Close() { closed_ = true; }

CHttpFile* CHttpConnection::OpenRequest(const char* verb, const char* object, const char* referer,
                                        uintptr_t context, const char** acceptTypes,
                                        const char* version, uint32_t flags) {
  if (closed_ || engine_->closed()) {
    throw MakeInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE,
                                "the connection or its session is closed", context);
  }
  if ((flags & INTERNET_FLAG_SECURE) == 0) {
    throw MakeInternetException(ERROR_INTERNET_UNRECOGNIZED_SCHEME,
                                "a request without INTERNET_FLAG_SECURE would travel in clear",
                                context);
  }
  inet::RequestSpec spec;
  spec.context = context;
  spec.verb = verb != nullptr && *verb != '\0' ? verb : "GET";
  if (version == nullptr || std::strcmp(version, "HTTP/1.1") == 0) {
    spec.http10 = false;
  } else if (std::strcmp(version, "HTTP/1.0") == 0) {
    spec.http10 = true;
  } else {
    throw MakeInternetException(ERROR_INTERNET_INVALID_OPERATION,
                                std::string("unsupported HTTP version ") + version, context);
  }
  uint32_t url_error = 0;
  spec.url = inet::CheckedHttpsUrl(
      inet::ComposeHttpsUrl(server_, port_, object != nullptr ? object : ""), &url_error);
  if (url_error != 0) throw MakeInternetException(url_error, "", context);
  spec.user = user_;
  spec.password = password_;

  if (!engine_->agent().empty()) spec.headers.push_back("User-Agent: " + engine_->agent());
  if (acceptTypes != nullptr && acceptTypes[0] != nullptr) {
    std::string accept = "Accept: ";
    for (const char** type = acceptTypes; *type != nullptr; ++type) {
      if (type != acceptTypes) accept += ", ";
      accept += *type;
    }
    spec.headers.push_back(accept);
  }
  if (referer != nullptr && *referer != '\0')
    spec.headers.push_back(std::string("Referer: ") + referer);
  // An HTTP/1.0 server closes the connection after answering unless asked.
  if (spec.http10) spec.headers.push_back("Connection: Keep-Alive");

  bool follow =
      (spec.verb == "GET" || spec.verb == "HEAD") && (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  return new CHttpFile(engine_, spec, follow);
}
