#include "platform/inet/internet_session.h"

#include <errno.h>

#include <cstring>
#include <string>

#include "platform/inet/curl_request.h"
#include "platform/inet/https_url.h"
#include "platform/inet/session_engine.h"

namespace {

std::string AgentText(const char* agent) {
  if (agent != nullptr) return agent;
  return program_invocation_short_name;
}

}  // namespace

CInternetSession::CInternetSession(const char* agent, uintptr_t context, uint32_t accessType)
    : context_(context) {
  if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT) {
    throw MakeInternetException(ERROR_INTERNET_INVALID_OPERATION,
                                "unsupported access type " + std::to_string(accessType), context);
  }
  engine_ = std::make_shared<inet::SessionEngine>(AgentText(agent),
                                                  accessType == INTERNET_OPEN_TYPE_DIRECT, context);
}

CInternetSession::~CInternetSession() { Close(); }

void CInternetSession::Close() {
  if (engine_) engine_->Close();
}

CHttpConnection* CInternetSession::GetHttpConnection(const char* server, uint16_t port,
                                                     const char* user, const char* password) {
  if (engine_->closed()) {
    throw MakeInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "the session is closed",
                                context_);
  }
  if (server == nullptr || *server == '\0') {
    throw MakeInternetException(ERROR_INTERNET_INVALID_URL, "no server name", context_);
  }
  return new CHttpConnection(engine_, server, port != 0 ? port : INTERNET_DEFAULT_HTTPS_PORT,
                             user != nullptr ? user : "", password != nullptr ? password : "");
}

CHttpFile* CInternetSession::OpenURL(const char* url, uintptr_t context, uint32_t flags,
                                     const char* headers, uint32_t headersLength) {
  if (engine_->closed()) {
    throw MakeInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "the session is closed",
                                context);
  }
  uint32_t url_error = 0;
  inet::RequestSpec spec;
  spec.context = context;
  spec.verb = "GET";
  spec.url = inet::CheckedHttpsUrl(url != nullptr ? url : "", &url_error);
  if (url_error != 0) throw MakeInternetException(url_error, url != nullptr ? url : "", context);
  if (!engine_->agent().empty()) spec.headers.push_back("User-Agent: " + engine_->agent());

  std::unique_ptr<CHttpFile> file(
      new CHttpFile(engine_, spec, (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0));
  if (headers != nullptr && *headers != '\0') {
    int length = headersLength == 0 ? -1 : static_cast<int>(headersLength);
    if (!file->AddRequestHeaders(headers, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE,
                                 length)) {
      throw MakeInternetException(ERROR_INTERNET_INVALID_OPERATION, "malformed header text",
                                  context);
    }
  }
  file->SendRequest();
  return file.release();
}

void SetInternetIdleHook(void (*hook)()) { inet::SetIdleHook(hook); }
