#include "server/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace sendwell_server {

ScratchFile::~ScratchFile() { Discard(); }

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::exchange(other.path_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool ScratchFile::Create(const std::string& folder, std::string_view prefix, std::string* error) {
  Discard();
  std::string pattern = folder + "/" + std::string(prefix) + "XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  path_ = pattern;
  fd_ = fd;
  return true;
}

bool ScratchFile::Write(const char* data, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd_, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

bool ScratchFile::SyncAndClose() {
  bool ok = fd_ >= 0 && fsync(fd_) == 0;
  Close();
  return ok;
}

void ScratchFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ScratchFile::Release() {
  Close();
  path_.clear();
}

void ScratchFile::Discard() {
  Close();
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}

}  // namespace sendwell_server
