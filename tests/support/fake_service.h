// FakeService: an HTTPS server inside the test process whose every answer
// the test writes, for the faults and hostile replies a real service would
// not give (an empty reply, a redirect, a body cut off, an error page served
// as the archive).
//
// It listens on 127.0.0.1 on a free port with a certificate of its own and
// points SSL_CERT_FILE at it. Handlers run on the server's threads: they may
// only touch what the test does not touch while a request is running (the
// control's calls block the test's thread until they return). Requests
// with no handler answer 404.
#ifndef SENDWELL_TESTS_SUPPORT_FAKE_SERVICE_H_
#define SENDWELL_TESTS_SUPPORT_FAKE_SERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

struct FakeRequest {
  std::string method;
  std::string path;
  std::string body;
  std::map<std::string, std::string> headers;  // names as sent
};

struct FakeReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  // Declare the whole body's length but close the connection after this
  // many bytes (-1: send it all).
  int64_t cutAfter = -1;
  // Wait this long before answering.
  int delayMs = 0;
  // Send the headers and this many body bytes, then wait pauseMs before the
  // rest (-1: no pause).
  int64_t pauseAfter = -1;
  int pauseMs = 0;
  std::map<std::string, std::string> headers;
};

inline FakeReply Reply(int status, std::string body, std::string contentType = "text/plain") {
  FakeReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = std::move(contentType);
  return reply;
}

class FakeService {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;

  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "127.0.0.1:PORT", what the control's Domain names.
  std::string domain() const;
  // Answers `method` requests for `path` (compared without regard to case).
  void On(const std::string& method, const std::string& path, Handler handler);
  // Every request received so far, oldest first.
  std::vector<FakeRequest> requests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_FAKE_SERVICE_H_
