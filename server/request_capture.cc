#include "server/request_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace sendwell_server {

namespace {

// httplib adds these itself; the client did not send them.
bool IsPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    data += done;
    n -= static_cast<size_t>(done);
  }
}

}  // namespace

RequestCapture::Capture::~Capture() { close(fd_); }

void RequestCapture::Capture::Append(const char* data, size_t n) { WriteAll(fd_, data, n); }

std::unique_ptr<RequestCapture::Capture> RequestCapture::Begin(const httplib::Request& req,
                                                               const httplib::Headers& headers) {
  if (!enabled()) return nullptr;
  int body = -1;
  std::string base;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbers already used by an earlier run are skipped.
    for (int tries = 0; body < 0 && tries < 1'000'000; ++tries) {
      char number[16];
      std::snprintf(number, sizeof number, "%06d", next_++);
      base = dir_ + "/" + number;
      body = open((base + ".body").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (body < 0 && errno != EEXIST) return nullptr;
    }
  }
  if (body < 0) return nullptr;
  std::string head = req.method + " " + req.target + " " + req.version + "\n";
  for (const auto& [name, value] : headers) {
    if (!IsPseudoHeader(name)) head += name + ": " + value + "\n";
  }
  int fd = open((base + ".head").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    WriteAll(fd, head.data(), head.size());
    close(fd);
  }
  return std::make_unique<Capture>(body);
}

}  // namespace sendwell_server
