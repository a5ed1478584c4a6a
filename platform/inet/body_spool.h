// BodySpool: a private temporary file that holds a response body whose
// length the server did not give, so that the length can be known before
// the body is read.
//
// The file is made without a name (or unlinked at once where the file
// system cannot do that), mode 0600, in $TMPDIR or /tmp: no other process
// can open it, and it disappears when the spool is destroyed, however the
// process ends. Failures throw CInternetException. One thread; owned by
// its request.
#ifndef SENDWELL_PLATFORM_INET_BODY_SPOOL_H_
#define SENDWELL_PLATFORM_INET_BODY_SPOOL_H_

#include <cstddef>
#include <cstdint>

namespace inet {

class BodySpool {
 public:
  explicit BodySpool(uintptr_t context);
  ~BodySpool();
  BodySpool(const BodySpool&) = delete;
  BodySpool& operator=(const BodySpool&) = delete;

  void Append(const void* data, size_t n);
  // Call once, after the last Append; reads then start at the beginning.
  void Rewind();
  // Up to n bytes; 0 at the end.
  size_t Read(void* buf, size_t n);
  uint64_t size() const { return size_; }

 private:
  [[noreturn]] void Fail(const char* what, int error) const;

  uintptr_t context_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace inet

#endif  // SENDWELL_PLATFORM_INET_BODY_SPOOL_H_
