#include "platform/inet/http_file.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/inet/body_spool.h"
#include "platform/inet/curl_request.h"
#include "platform/inet/https_url.h"
#include "platform/inet/internet_exception.h"
#include "platform/inet/internet_session.h"
#include "platform/inet/request_headers.h"
#include "platform/inet/session_engine.h"

namespace {

// Pieces in which a body of unknown length is moved into its spool.
constexpr size_t kSpoolChunkSize = 64 * 1024;

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct CHttpFile::Impl {
  enum class State { kOpened, kSending, kAnswered, kClosed };

  Impl(std::shared_ptr<inet::SessionEngine> e, const inet::RequestSpec& s, bool follow)
      : engine(std::move(e)), spec(s), follow_redirects(follow) {
    for (const std::string& line : spec.headers) headers.Add(line, 0);
    spec.headers.clear();
  }

  [[noreturn]] void Fail(uint32_t error, const std::string& detail) const {
    throw MakeInternetException(error, detail, spec.context);
  }

  void Require(State wanted, const char* operation) const {
    if (state == State::kClosed) {
      Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "the request is closed");
    }
    if (state != wanted) {
      Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE,
           std::string(operation) + " is not possible at this point of the request");
    }
  }

  void Start(std::optional<uint64_t> body_length) {
    if (engine->closed()) Fail(ERROR_INTERNET_OPERATION_CANCELLED, "");
    inet::RequestSpec send = spec;
    send.headers = headers.lines();
    send.body_length = body_length;
    request = std::make_unique<inet::CurlRequest>(engine, send);
  }

  void SendAndFollow() {
    for (int hop = 0;; ++hop) {
      request->WaitForResponse();
      if (!follow_redirects || !IsRedirectStatus(request->status())) return;
      if (request->location().empty()) return;  // nowhere to go: the redirect is the answer
      std::string target = inet::ResolveUrl(spec.url, request->location());
      if (target.empty()) {
        request->Abort(MakeInternetException(
            ERROR_HTTP_REDIRECT_FAILED, "unusable Location " + request->location(), spec.context));
        request->ThrowFailure();
      }
      if (!inet::IsHttpsUrl(target)) {
        request->Abort(MakeInternetException(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, "to " + target,
                                             spec.context));
        request->ThrowFailure();
      }
      if (hop == CInternetSession::kMaxRedirects) {
        request->Abort(MakeInternetException(
            ERROR_HTTP_REDIRECT_FAILED,
            "more than " + std::to_string(CInternetSession::kMaxRedirects), spec.context));
        request->ThrowFailure();
      }
      // Credentials stay with the server they were given for.
      if (inet::UrlOrigin(target) != inet::UrlOrigin(spec.url)) {
        spec.user.clear();
        spec.password.clear();
        headers.Add("Authorization:", HTTP_ADDREQ_FLAG_REPLACE);
      }
      spec.url = target;
      request.reset();
      Start(std::nullopt);
    }
  }

  size_t TakeFromLineBlock(char* out, size_t n) {
    size_t take = std::min(n, line_end - line_pos);
    if (take > 0) std::memcpy(out, line_block.data() + line_pos, take);
    line_pos += take;
    return take;
  }

  // Fills out from the spool or the network: n bytes unless the body ends.
  size_t ReadRaw(char* out, size_t n) {
    if (!spool) return request->ReadBody(out, n);
    size_t got = 0;
    while (got < n) {
      size_t more = spool->Read(out + got, n - got);
      if (more == 0) break;
      got += more;
    }
    return got;
  }

  // ReadString's work; with a deadline, waits for the network only until
  // then.
  char* ReadLine(char* buf, unsigned max, std::optional<inet::Clock::time_point> deadline);

  std::shared_ptr<inet::SessionEngine> engine;
  inet::RequestSpec spec;
  inet::RequestHeaders headers;
  bool follow_redirects;
  State state = State::kOpened;
  std::unique_ptr<inet::CurlRequest> request;
  uint64_t declared_length = 0;

  std::vector<char> line_block;
  size_t line_pos = 0;
  size_t line_end = 0;
  uint64_t delivered = 0;  // body bytes handed to the caller
  std::unique_ptr<inet::BodySpool> spool;
  uint64_t spooled_length = 0;
};

CHttpFile::CHttpFile(std::shared_ptr<inet::SessionEngine> engine, const inet::RequestSpec& spec,
                     bool follow_redirects)
    : impl_(std::make_unique<Impl>(std::move(engine), spec, follow_redirects)) {}

CHttpFile::~CHttpFile() = default;

uintptr_t CHttpFile::GetContext() const { return impl_->spec.context; }

bool CHttpFile::AddRequestHeaders(const char* headers, uint32_t flags, int length) {
  if (impl_->state != Impl::State::kOpened || headers == nullptr) return false;
  size_t size = length < 0 ? std::strlen(headers) : static_cast<size_t>(length);
  return impl_->headers.Add(std::string_view(headers, size), flags);
}

void CHttpFile::SendRequestEx(uint64_t totalLength, uint32_t, uintptr_t) {
  impl_->Require(Impl::State::kOpened, "sending");
  impl_->Start(totalLength);
  impl_->state = Impl::State::kSending;
  impl_->declared_length = totalLength;
  impl_->request->WaitUntilSending();
}

void CHttpFile::Write(const void* data, size_t n) {
  impl_->Require(Impl::State::kSending, "writing");
  uint64_t left = impl_->declared_length - impl_->request->body_accepted();
  if (n > left) {
    impl_->Fail(ERROR_INTERNET_INVALID_OPERATION, std::to_string(n) +
                                                      " bytes would pass the declared length; " +
                                                      std::to_string(left) + " remain");
  }
  impl_->request->WriteBody(data, n);
}

void CHttpFile::EndRequest(uint32_t, uintptr_t) {
  impl_->Require(Impl::State::kSending, "ending the request");
  impl_->state = Impl::State::kAnswered;
  inet::CurlRequest& request = *impl_->request;
  if (!request.failed() && request.body_accepted() < impl_->declared_length) {
    request.Abort(MakeInternetException(ERROR_INTERNET_CONNECTION_ABORTED,
                                        "the request was ended after " +
                                            std::to_string(request.body_accepted()) + " of " +
                                            std::to_string(impl_->declared_length) + " body bytes",
                                        impl_->spec.context));
  }
  if (request.failed()) request.ThrowFailure();
  request.Drain();
  request.WaitForResponse();
}

void CHttpFile::SendRequest() {
  impl_->Require(Impl::State::kOpened, "sending");
  impl_->Start(std::nullopt);
  impl_->state = Impl::State::kAnswered;
  impl_->SendAndFollow();
}

bool CHttpFile::QueryInfoStatusCode(uint32_t& code) {
  if (impl_->state != Impl::State::kAnswered || !impl_->request->answered()) return false;
  code = static_cast<uint32_t>(impl_->request->status());
  return true;
}

size_t CHttpFile::Read(void* buf, size_t n) {
  impl_->Require(Impl::State::kAnswered, "reading");
  if (n == 0) return 0;
  char* out = static_cast<char*>(buf);
  size_t got = impl_->TakeFromLineBlock(out, n);
  if (got == 0) got = impl_->ReadRaw(out, n);
  impl_->delivered += got;
  return got;
}

char* CHttpFile::ReadString(char* buf, unsigned max) {
  return impl_->ReadLine(buf, max, std::nullopt);
}

char* CHttpFile::ReadString(char* buf, unsigned max, std::chrono::milliseconds window) {
  return impl_->ReadLine(buf, max, inet::Clock::now() + window);
}

char* CHttpFile::Impl::ReadLine(char* buf, unsigned max,
                                std::optional<inet::Clock::time_point> deadline) {
  Require(State::kAnswered, "reading");
  if (buf == nullptr || max < 2) return nullptr;
  if (line_block.empty()) line_block.resize(kLineBlockSize);
  unsigned stored = 0;
  bool consumed = false;
  while (stored < max - 1) {
    if (line_pos == line_end) {
      line_pos = 0;
      line_end = 0;
      if (!deadline || spool) {
        line_end = ReadRaw(line_block.data(), kLineBlockSize);
      } else if (auto got = request->ReadSomeBefore(line_block.data(), kLineBlockSize, *deadline)) {
        line_end = *got;
      } else {
        request->Abort(MakeInternetException(
            ERROR_INTERNET_TIMEOUT, "no complete line within the time allowed", spec.context));
        return nullptr;
      }
      if (line_end == 0) break;
    }
    char c = line_block[line_pos++];
    ++delivered;
    consumed = true;
    if (c == '\r') continue;
    buf[stored++] = c;
    if (c == '\n') break;
  }
  if (!consumed) return nullptr;
  buf[stored] = '\0';
  return buf;
}

uint64_t CHttpFile::GetLength() {
  impl_->Require(Impl::State::kAnswered, "taking the length");
  Impl& d = *impl_;
  if (d.spool) return d.spooled_length;
  int64_t declared = d.request->content_length();
  if (declared >= 0) return static_cast<uint64_t>(declared);

  auto spool = std::make_unique<inet::BodySpool>(d.spec.context);
  spool->Append(d.line_block.data() + d.line_pos, d.line_end - d.line_pos);
  d.line_pos = d.line_end = 0;
  std::vector<char> chunk(kSpoolChunkSize);
  for (;;) {
    d.engine->MaybeCallIdleHook();
    size_t n = d.request->ReadBody(chunk.data(), chunk.size());
    if (n == 0) break;
    spool->Append(chunk.data(), n);
  }
  spool->Rewind();
  d.spooled_length = d.delivered + spool->size();
  d.spool = std::move(spool);
  return d.spooled_length;
}

void CHttpFile::Close() {
  impl_->request.reset();
  impl_->spool.reset();
  impl_->state = Impl::State::kClosed;
}
