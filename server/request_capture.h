// RequestCapture: keeps what the service's scripts received, for tests
// that compare a client's request byte for byte (--capture-dir).
//
// Each request gets the next free number N (six digits, counting from 1
// in arrival order) and two files in the folder: N.head with the request
// line and the headers as httplib parsed them ("Name: value" lines, in
// httplib's order), and N.body with the body exactly as it arrived.
// Failing to capture never fails the request.
//
// Thread-safe; Capture objects belong to one request's thread.
#ifndef SENDWELL_SERVER_REQUEST_CAPTURE_H_
#define SENDWELL_SERVER_REQUEST_CAPTURE_H_

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>

namespace sendwell_server {

class RequestCapture {
 public:
  class Capture {
   public:
    explicit Capture(int fd) : fd_(fd) {}
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    void Append(const char* data, size_t n);

   private:
    int fd_;
  };

  // An empty folder turns capturing off.
  explicit RequestCapture(std::string dir) : dir_(std::move(dir)) {}

  bool enabled() const { return !dir_.empty(); }

  // Writes N.head for `req` with `headers` (the caller's view of them) and
  // returns the body's file, or null when capturing is off or fails.
  std::unique_ptr<Capture> Begin(const httplib::Request& req, const httplib::Headers& headers);

 private:
  std::string dir_;
  std::mutex mutex_;
  int next_ = 1;
};

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_REQUEST_CAPTURE_H_
