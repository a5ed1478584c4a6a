// CurlRequest: one HTTP exchange on one curl easy handle, moved by the
// session's engine, with flow control in both directions.
//
// Sending: the body is pushed by WriteBody; curl pulls it through the read
// callback straight from the caller's bytes, and the send side is paused
// whenever the caller has nothing pending. Receiving: ReadBody lends its
// buffer to the receive callback; a piece that overflows it waits in a
// small bounded queue, and when that is full the receive side is paused, so
// a large body is never held in memory. Pause and resume are tracked per
// direction, since curl's resume call sets both at once.
//
// Failures are sticky: the first one (curl's, a stall, or an abort by the
// owner) is kept as a CInternetException, the transfer is taken off the
// multi handle (closing its connection), and every later blocking call
// throws it. Callbacks never throw. One thread; owned by a CHttpFile.
#ifndef SENDWELL_PLATFORM_INET_CURL_REQUEST_H_
#define SENDWELL_PLATFORM_INET_CURL_REQUEST_H_

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/inet/byte_queue.h"
#include "platform/inet/internet_exception.h"
#include "platform/inet/session_engine.h"

namespace inet {

// Bytes that may wait between the network and the reader; a few of curl's
// largest receive pieces, so that a steady download rarely pauses.
constexpr size_t kReceiveQueueCapacity = 256 * 1024;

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
  // Blocks until curl has taken all n bytes. Throws on failure, or when the
  // exchange ended before the bytes could be sent.
  void WriteBody(const void* data, size_t n);
  uint64_t body_sent() const { return body_sent_; }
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

 private:
  static size_t ReadCallback(char* buffer, size_t size, size_t count, void* self);
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);

  void Configure(const RequestSpec& spec);
  void ApplyPause();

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
  const char* pending_ = nullptr;
  size_t pending_size_ = 0;
  uint64_t body_sent_ = 0;

  // Receiving.
  bool recv_paused_ = false;
  bool headers_done_ = false;
  std::string location_;
  char* destination_ = nullptr;
  size_t destination_room_ = 0;
  size_t destination_filled_ = 0;
  ByteQueue queue_{kReceiveQueueCapacity};
};

}  // namespace inet

#endif  // SENDWELL_PLATFORM_INET_CURL_REQUEST_H_
