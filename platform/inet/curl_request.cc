#include "platform/inet/curl_request.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/inet/curl_error.h"
#include "platform/inet/inet_constants.h"
#include "platform/inet/internet_session.h"

namespace inet {

namespace {

// Bigger socket reads and writes than curl's defaults: fewer trips through
// the callbacks for a large body.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kSendBufferSize = 256 * 1024;

bool HasHeader(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& line : headers) {
    if (line.size() > name.size() && (line[name.size()] == ':' || line[name.size()] == ';') &&
        strncasecmp(line.data(), name.data(), name.size()) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

CurlRequest::CurlRequest(std::shared_ptr<SessionEngine> engine, const RequestSpec& spec)
    : engine_(std::move(engine)),
      context_(spec.context),
      last_progress_(Clock::now()),
      body_length_(spec.body_length) {
  easy_ = curl_easy_init();
  if (easy_ == nullptr) {
    throw MakeInternetException(ERROR_INTERNET_OUT_OF_HANDLES, "curl_easy_init failed", context_);
  }
  try {
    Configure(spec);
    engine_->Add(this);
  } catch (...) {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(header_list_);
    throw;
  }
  on_multi_ = true;
}

CurlRequest::~CurlRequest() {
  if (on_multi_) engine_->Remove(this);
  curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

void CurlRequest::Configure(const RequestSpec& spec) {
  CURLcode bad = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    CURLcode code = curl_easy_setopt(easy_, option, value);
    if (code != CURLE_OK && bad == CURLE_OK) bad = code;
  };
  set(CURLOPT_URL, spec.url.c_str());
  // Nothing this client sends or fetches may travel in clear.
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PRIVATE, static_cast<void*>(this));
  set(CURLOPT_ERRORBUFFER, error_buffer_);
  set(CURLOPT_HEADERFUNCTION, &CurlRequest::HeaderCallback);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &CurlRequest::WriteCallback);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  set(CURLOPT_UPLOAD_BUFFERSIZE, kSendBufferSize);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(engine_->connect_timeout().count()));
  // Otherwise a proxy's "200 Connection established" reads as the answer.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!engine_->ca_file().empty()) {
    set(CURLOPT_CAINFO, engine_->ca_file().c_str());
    // Else the distribution's default folder would be trusted as well.
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  if (engine_->direct()) set(CURLOPT_PROXY, "");
  set(CURLOPT_HTTP_VERSION, spec.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  if (!spec.user.empty()) {
    set(CURLOPT_USERNAME, spec.user.c_str());
    set(CURLOPT_PASSWORD, spec.password.c_str());
  }

  std::vector<std::string> lines;
  for (const std::string& line : spec.headers) {
    // curl reads "Name:" as "do not send Name"; "Name;" sends it empty.
    size_t colon = line.find(':');
    bool empty = line.find_first_not_of(" \t", colon + 1) == std::string::npos;
    lines.push_back(empty ? line.substr(0, colon) + ";" : line);
  }
  // curl would add its own form type and a 100-continue wait to a POST.
  if (!HasHeader(lines, "Content-Type")) lines.push_back("Content-Type:");
  if (!HasHeader(lines, "Expect")) lines.push_back("Expect:");
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(header_list_, line.c_str());
    if (grown == nullptr) throw MakeInternetException(ERROR_INTERNET_OUT_OF_HANDLES, "", context_);
    header_list_ = grown;
  }
  set(CURLOPT_HTTPHEADER, header_list_);

  const bool has_body = spec.body_length.has_value();
  if (has_body) {
    set(CURLOPT_READFUNCTION, &CurlRequest::ReadCallback);
    set(CURLOPT_READDATA, static_cast<void*>(this));
  }
  if (spec.verb == "POST") {
    set(CURLOPT_POST, 1L);
    if (has_body) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(*spec.body_length));
    } else {
      set(CURLOPT_POSTFIELDS, "");
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
  } else if (has_body) {
    set(CURLOPT_UPLOAD, 1L);
    set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(*spec.body_length));
    set(CURLOPT_CUSTOMREQUEST, spec.verb.c_str());
  } else if (spec.verb == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (spec.verb == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, spec.verb.c_str());
  }
  if (bad != CURLE_OK) {
    throw MakeInternetException(ERROR_INTERNET_INTERNAL_ERROR, curl_easy_strerror(bad), context_);
  }
}

size_t CurlRequest::ReadCallback(char* buffer, size_t size, size_t count, void* self_pointer) {
  auto* self = static_cast<CurlRequest*>(self_pointer);
  self->body_wanted_ = true;
  if (self->send_queue_.empty()) {
    self->send_paused_ = true;
    return CURL_READFUNC_PAUSE;
  }
  size_t n = self->send_queue_.Take(buffer, size * count);
  self->body_sent_ += n;
  self->last_progress_ = Clock::now();
  return n;
}

size_t CurlRequest::WriteCallback(char* data, size_t size, size_t count, void* self_pointer) {
  auto* self = static_cast<CurlRequest*>(self_pointer);
  size_t n = size * count;
  size_t room = self->destination_room_ - self->destination_filled_;
  size_t direct = std::min(n, room);
  // curl cannot take back part of a piece: take it whole or pause.
  if (!self->receive_queue_.CanTake(n - direct)) {
    self->recv_paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  try {
    self->receive_queue_.Append(data + direct, n - direct);
  } catch (...) {
    return 0;  // fails the transfer with a write error; nothing may unwind into curl
  }
  if (direct > 0) {
    std::memcpy(self->destination_ + self->destination_filled_, data, direct);
    self->destination_filled_ += direct;
  }
  self->last_progress_ = Clock::now();
  return n;
}

size_t CurlRequest::HeaderCallback(char* data, size_t size, size_t count, void* self_pointer) {
  auto* self = static_cast<CurlRequest*>(self_pointer);
  size_t n = size * count;
  self->last_progress_ = Clock::now();
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  constexpr std::string_view kLocation = "location:";
  if (line.size() >= 5 && strncasecmp(line.data(), "HTTP/", 5) == 0) {
    self->location_.clear();  // a new answer begins
  } else if (line.size() > kLocation.size() &&
             strncasecmp(line.data(), kLocation.data(), kLocation.size()) == 0) {
    std::string_view value = line.substr(kLocation.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    try {
      self->location_ = value;
    } catch (...) {
      return 0;
    }
  } else if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &status);
    // An informational answer is followed by the real one.
    if (status < 100 || status >= 200) self->headers_done_ = true;
  }
  return n;
}

void CurlRequest::ApplyPause() {
  if (!on_multi_) return;
  int mask = (send_paused_ ? CURLPAUSE_SEND : 0) | (recv_paused_ ? CURLPAUSE_RECV : 0);
  curl_easy_pause(easy_, mask);
}

void CurlRequest::WaitUntilSending() {
  engine_->Drive(*this, [this] { return body_wanted_ || headers_done_; });
  if (failed()) ThrowFailure();
}

void CurlRequest::WidenSendQueue() {
  const Clock::time_point starved = *starved_at_;
  starved_at_.reset();
  // The link took left_queued_ bytes in `drained` and would have gone on
  // for the whole absence (a long one counts as one timer period, or the
  // last write could wait for seconds); a quarter more for the absence that
  // runs long.
  using Seconds = std::chrono::duration<double>;
  const double drained = std::max(Seconds(starved - caller_left_).count(), 1e-6);
  const double away =
      std::min(Seconds(Clock::now() - caller_left_), Seconds(kLongestAbsence)).count();
  const double wanted = 1.25 * static_cast<double>(left_queued_) * away / drained;
  const double limit = static_cast<double>(kQueueLimit);
  if (wanted > static_cast<double>(send_queue_.limit())) {
    send_queue_.set_limit(static_cast<size_t>(std::min(wanted, limit)));
    // In one piece: doubling a full queue up to a large limit copies it
    // five times over within one write, and peaks were seen 30 MB higher.
    send_queue_.Reserve(send_queue_.limit());
  }
}

void CurlRequest::ResumeSending() {
  if (send_paused_ && !send_queue_.empty()) {
    send_paused_ = false;
    ApplyPause();
  }
}

void CurlRequest::ResumeReceiving() {
  // Only with room for a whole piece, or curl would hand it back at once.
  if (recv_paused_ && receive_queue_.room() >= static_cast<size_t>(kReceiveBufferSize)) {
    recv_paused_ = false;
    ApplyPause();
  }
}

void CurlRequest::FailUnsent() {
  Abort(MakeInternetException(ERROR_INTERNET_CONNECTION_ABORTED,
                              "the server answered before the whole request was sent", context_));
  ThrowFailure();
}

void CurlRequest::WriteBody(const void* data, size_t n) {
  if (failed()) ThrowFailure();
  if (n == 0) return;
  if (finished_) FailUnsent();
  // The link took everything while the caller was away: hold more next time.
  if (starved_at_) WidenSendQueue();
  const char* next = static_cast<const char*>(data);
  size_t left = n;
  for (;;) {
    size_t take = std::min(left, send_queue_.room());
    send_queue_.Append(next, take);
    next += take;
    left -= take;
    body_accepted_ += take;
    ResumeSending();
    if (left == 0) break;
    size_t wanted = std::min(left, static_cast<size_t>(kSendBufferSize));
    engine_->Drive(*this, [this, wanted] { return send_queue_.room() >= wanted; });
    if (failed()) ThrowFailure();
    if (finished_) FailUnsent();
  }
  if (body_length_ && body_accepted_ == *body_length_) Drain();
  caller_left_ = Clock::now();
  left_queued_ = send_queue_.size();
}

void CurlRequest::Drain() {
  if (failed()) ThrowFailure();
  if (send_queue_.empty()) return;
  if (!finished_) engine_->Drive(*this, [this] { return send_queue_.empty(); });
  if (failed()) ThrowFailure();
  if (!send_queue_.empty()) FailUnsent();
}

void CurlRequest::WaitForResponse() {
  if (!headers_done_ && !finished_) {
    engine_->Drive(*this, [this] { return headers_done_; });
  }
  if (!headers_done_ && failed()) ThrowFailure();
  if (!headers_done_) {
    // Finished cleanly yet never answered: nothing a caller could read.
    Abort(MakeInternetException(ERROR_HTTP_INVALID_SERVER_RESPONSE, "", context_));
    ThrowFailure();
  }
}

size_t CurlRequest::ReadBody(void* buf, size_t n) {
  char* out = static_cast<char*>(buf);
  size_t got = receive_queue_.Take(out, n);
  if (got == n) {
    // While the caller empties a full queue the socket would sit unread;
    // a quarter of room is worth one turn of the engine.
    if (recv_paused_ && !finished_ && receive_queue_.room() >= receive_queue_.limit() / 4) {
      ResumeReceiving();
      engine_->Pump();
    }
    return got;
  }
  if (finished_) {
    if (got == 0 && failed()) ThrowFailure();
    return got;
  }
  // The destination must be in place before resuming: curl delivers the
  // piece it held back from inside the resume call.
  destination_ = out + got;
  destination_room_ = n - got;
  destination_filled_ = 0;
  if (recv_paused_) {
    recv_paused_ = false;
    ApplyPause();
  }
  try {
    if (destination_filled_ < destination_room_) {
      engine_->Drive(*this, [this] { return destination_filled_ == destination_room_; });
    }
  } catch (...) {
    destination_ = nullptr;
    destination_room_ = destination_filled_ = 0;
    throw;
  }
  got += destination_filled_;
  destination_ = nullptr;
  destination_room_ = destination_filled_ = 0;
  if (got == 0 && failed()) ThrowFailure();
  return got;
}

std::optional<size_t> CurlRequest::ReadSomeBefore(void* buf, size_t n, Clock::time_point deadline) {
  char* out = static_cast<char*>(buf);
  if (n == 0) return 0;
  size_t got = receive_queue_.Take(out, n);
  if (got > 0) return got;
  if (!finished_) {
    destination_ = out;
    destination_room_ = n;
    destination_filled_ = 0;
    if (recv_paused_) {
      recv_paused_ = false;
      ApplyPause();
    }
    struct Forget {
      CurlRequest* self;
      ~Forget() {
        self->destination_ = nullptr;
        self->destination_room_ = self->destination_filled_ = 0;
      }
    };
    Forget forget{this};
    if (destination_filled_ == 0) {
      engine_->Drive(
          *this, [this] { return destination_filled_ > 0; }, deadline);
    }
    got = destination_filled_;
  }
  if (got > 0) return got;
  if (!finished_) return std::nullopt;
  if (failed()) ThrowFailure();
  return 0;
}

bool CurlRequest::awaiting_answer() const {
  return body_length_ && !headers_done_ && !finished_ && send_queue_.empty() &&
         body_sent_ == *body_length_;
}

Clock::duration CurlRequest::NoProgressLimit(Clock::duration stall) const {
  if (!awaiting_answer()) return stall;
  using std::chrono::duration_cast;
  auto per_gib = duration_cast<Clock::duration>(CInternetSession::kAnswerWaitPerGiB);
  // In floating point: a body of tens of GiB times nanoseconds overflows.
  double gib = static_cast<double>(body_sent_) / static_cast<double>(1ull << 30);
  return stall + Clock::duration(static_cast<Clock::rep>(gib * per_gib.count()));
}

bool CurlRequest::WantsBackground() const {
  if (finished_) return false;
  if (!send_queue_.empty()) return true;
  return headers_done_ &&
         (!recv_paused_ || receive_queue_.room() >= static_cast<size_t>(kReceiveBufferSize));
}

void CurlRequest::AfterBackground() {
  if (finished_ || starved_at_ || left_queued_ == 0) return;
  if (send_queue_.empty() && body_length_ && body_accepted_ < *body_length_) {
    starved_at_ = Clock::now();
  }
}

void CurlRequest::ResumeForBackground() {
  if (finished_) return;
  ResumeSending();
  if (headers_done_) ResumeReceiving();
}

long CurlRequest::status() const {
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

int64_t CurlRequest::content_length() const {
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return -1;
  }
  return length;
}

void CurlRequest::Abort(const CInternetException& error) {
  if (!error_) error_ = error;
  finished_ = true;
  if (on_multi_) {
    on_multi_ = false;
    engine_->Remove(this);
  }
}

void CurlRequest::ThrowFailure() const { throw *error_; }

void CurlRequest::OnFinished(CURLcode result) {
  finished_ = true;
  // Off the multi handle at once, so a finished connection goes back to the
  // session's cache for the next request.
  if (on_multi_) {
    on_multi_ = false;
    engine_->Remove(this);
  }
  if (result != CURLE_OK && !error_) {
    error_ = CurlFailure(easy_, result, error_buffer_, context_);
  }
}

}  // namespace inet
