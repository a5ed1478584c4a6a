// Whole-buffer reads and writes on file descriptors, retrying short
// transfers and EINTR. Each returns false on an error or (reads) on a file
// that ends early; errno then tells why.
#ifndef SENDWELL_PLATFORM_DZIP_FILE_IO_H_
#define SENDWELL_PLATFORM_DZIP_FILE_IO_H_

#include <cstddef>
#include <cstdint>

namespace dzip {

bool ReadAt(int fd, void* data, size_t size, uint64_t offset);
bool WriteAt(int fd, const void* data, size_t size, uint64_t offset);

// Reads up to `size` bytes from the current position; stops early only at
// the end of the file. -1 on an error.
long long ReadUpTo(int fd, void* data, size_t size);

// Owns a file descriptor; closes it when destroyed unless released.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd();
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  int get() const { return fd_; }
  // Closes now; false when close reported an error (a write that failed late).
  bool Close();

 private:
  int fd_;
};

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_FILE_IO_H_
