/*
 * Creates an unnamed temporary file, appends bytes to it, rewinds and reads them back, counting
 * what was written in size_. A failing system call becomes a CInternetException carrying the
 * request's context; EINTR is retried instead.
 */
#include "platform/inet/body_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/inet/inet_constants.h"
#include "platform/inet/internet_exception.h"

namespace inet {

namespace {

// An empty TMPDIR counts as unset.
std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

}  // namespace

BodySpool::BodySpool(uintptr_t context) : context_(context) {
  std::string dir = TempFolder();
  fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors mean O_TMPFILE is unavailable there; any other error is reported as is.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string pattern = dir + "/sendwell-body.XXXXXX";
    // mkostemp fills in the XXXXXX in pattern, so the unlink removes the file just created while
    // the descriptor keeps it alive.
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) unlink(pattern.c_str());
  }
  if (fd_ < 0) Fail("cannot create a temporary file for the response", errno);
}

BodySpool::~BodySpool() {
  if (fd_ >= 0) close(fd_);
}

void BodySpool::Append(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  // write may take fewer bytes than asked; the loop carries on from where it stopped.
  while (n > 0) {
    ssize_t written = write(fd_, p, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot store the response in a temporary file", errno);
    }
    p += written;
    n -= static_cast<size_t>(written);
    size_ += static_cast<uint64_t>(written);
  }
}

void BodySpool::Rewind() {
  if (lseek(fd_, 0, SEEK_SET) < 0) Fail("cannot rewind the temporary response file", errno);
}

size_t BodySpool::Read(void* buf, size_t n) {
  for (;;) {
    ssize_t got = read(fd_, buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) Fail("cannot read the temporary response file", errno);
  }
}

void BodySpool::Fail(const char* what, int error) const {
  throw MakeInternetException(ERROR_INTERNET_INTERNAL_ERROR,
                              std::string(what) + ": " + std::strerror(error), context_);
}

}  // namespace inet
