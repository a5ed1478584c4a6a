// CurlRequest: one HTTP exchange on one curl easy handle, moved by the
// session's engine, with flow control in both directions.
//
// Sending: WriteBody copies the caller's bytes into a write-behind queue
// and returns once they fit; curl pulls them through the read callback,
// inside the blocking calls and, between them, whenever the event loop runs
// the session's background work. The write that completes the declared
// body returns only when curl has taken all of it, so a caller that saw
// every write succeed knows the whole body reached the connection.
// Receiving: ReadBody lends its buffer to the receive callback; what
// arrives beyond it, or between calls (read-ahead), waits in a queue.
// Both queues are bounded, so a large body is never held in memory. The
// read-ahead may fill kQueueLimit: it only ever holds what arrived. The
// write-behind starts at kQueueStart and, each time the link emptied it
// while the caller was away, grows to what the link could have taken in
// that whole absence, up to kQueueLimit: so it holds about what the link
// moves while the caller is away, and the write that completes the body
// never waits long for it to drain. When a queue is empty (sending) or
// full (receiving) that side is paused. Pause and resume are tracked per
// direction, since curl's resume call sets both at once.
//
// Failures are sticky: the first one (curl's, a stall, or an abort by the
// owner) is kept as a CInternetException, the transfer is taken off the
// multi handle (closing its connection), and every later blocking call
// throws it. Callbacks never throw. One thread; owned by a CHttpFile.
#ifndef SENDWELL_PLATFORM_INET_CURL_REQUEST_H_
#define SENDWELL_PLATFORM_INET_CURL_REQUEST_H_

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/inet/byte_queue.h"
#include "platform/inet/internet_exception.h"
#include "platform/inet/session_engine.h"

namespace inet {

// Bytes that may wait between the network and the caller in either
// direction: where the write-behind starts, and how far either queue may
// grow. 32 MiB covers a caller away for 50 ms on a link of 5 Gbit/s.
constexpr size_t kQueueStart = 1024 * 1024;
constexpr size_t kQueueLimit = 32 * 1024 * 1024;
// The longest absence of the caller the write-behind is sized to cover.
constexpr std::chrono::milliseconds kLongestAbsence{100};

struct RequestSpec {
  uintptr_t context = 1;  // carried by every error of the request
  std::string url;        // absolute https URL
  std::string verb;
  bool http10 = false;
  std::string user;
  std::string password;
  std::vector<std::string> headers;     // complete "Name: value" lines
  std::optional<uint64_t> body_length;  // streamed body; none = no body
};

class CurlRequest {
 public:
  // Sets the transfer up and puts it on the session's multi handle; nothing
  // is sent before a blocking call. Throws CInternetException.
  CurlRequest(std::shared_ptr<SessionEngine> engine, const RequestSpec& spec);
  ~CurlRequest();
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;

  // Blocks until the server is ready for the body (connected, headers
  // sent), or has answered, or the transfer failed. Throws on failure.
  void WaitUntilSending();
  // Blocks until all n bytes are in the write-behind queue and, when they
  // complete the declared body, until curl has taken them all. Throws on
  // failure (including one of bytes accepted earlier), or when the
  // exchange ended before the bytes could be sent.
  void WriteBody(const void* data, size_t n);
  // Blocks until curl has taken every accepted byte. Throws as WriteBody.
  void Drain();
  // Body bytes WriteBody accepted, and those curl has taken of them.
  uint64_t body_accepted() const { return body_accepted_; }
  uint64_t body_sent() const { return body_sent_; }
  size_t send_queue_size() const { return send_queue_.size(); }
  size_t receive_queue_size() const { return receive_queue_.size(); }
  // Memory held by both queues.
  size_t queue_memory() const { return send_queue_.allocated() + receive_queue_.allocated(); }
  // Blocks until the response's headers are complete. Throws on failure.
  void WaitForResponse();
  // Blocks until n bytes are in buf or the body has ended; returns the
  // count, 0 only at the end. Bytes received before a failure are returned
  // first; the failure is thrown by the next call.
  size_t ReadBody(void* buf, size_t n);
  // Blocks until some bytes (at most n) are in buf, the body has ended, or
  // `deadline` has passed: the count, 0 at the end, nullopt at the deadline
  // with nothing read. Failures as ReadBody.
  std::optional<size_t> ReadSomeBefore(void* buf, size_t n, Clock::time_point deadline);

  bool answered() const { return headers_done_; }
  long status() const;
  int64_t content_length() const;  // -1 when the server gave none
  // The answer's Location header as sent (curl knows it only once the
  // whole answer is in), or "".
  const std::string& location() const { return location_; }

  // Ends the transfer now (its connection is closed) and keeps `error` as
  // its failure unless it had already failed.
  void Abort(const CInternetException& error);
  bool failed() const { return error_.has_value(); }
  [[noreturn]] void ThrowFailure() const;

  uintptr_t context() const { return context_; }

  // For the engine.
  CURL* easy() const { return easy_; }
  bool finished() const { return finished_; }
  void OnFinished(CURLcode result);
  Clock::time_point last_progress() const { return last_progress_; }
  void RestartStallClock() { last_progress_ = Clock::now(); }
  // How long the transfer may go without progress before it has stalled:
  // `stall`, and once the whole body is sent and the answer awaited, more
  // in proportion to the body (see CInternetSession::kAnswerWaitPerGiB).
  Clock::duration NoProgressLimit(Clock::duration stall) const;
  bool awaiting_answer() const;
  // Whether the engine's background work would move this transfer, and
  // resuming what it can move.
  bool WantsBackground() const;
  void ResumeForBackground();
  // After background work moved it: notes when the link emptied the
  // write-behind, which the next write widens.
  void AfterBackground();

 private:
  static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);

  void Configure(const RequestSpec& spec);
  void ApplyPause();
  void ResumeSending();
  void ResumeReceiving();
  void WidenSendQueue();
  [[noreturn]] void FailUnsent();

  std::shared_ptr<SessionEngine> engine_;
  uintptr_t context_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  bool on_multi_ = false;
  bool finished_ = false;
  std::optional<CInternetException> error_;
  Clock::time_point last_progress_;

  // Sending.
  bool send_paused_ = false;
  bool body_wanted_ = false;
  std::optional<uint64_t> body_length_;
  ByteQueue send_queue_{kQueueStart};
  uint64_t body_accepted_ = 0;
  uint64_t body_sent_ = 0;
  // When the last write returned and what it left queued; when background
  // work emptied the queue after it, if it did.
  Clock::time_point caller_left_;
  size_t left_queued_ = 0;
  std::optional<Clock::time_point> starved_at_;

  // Receiving.
  bool recv_paused_ = false;
  bool headers_done_ = false;
  std::string location_;
  char* destination_ = nullptr;
  size_t destination_room_ = 0;
  size_t destination_filled_ = 0;
  ByteQueue receive_queue_{kQueueLimit};
};

}  // namespace inet

#endif  // SENDWELL_PLATFORM_INET_CURL_REQUEST_H_
