// ByteQueue: bytes waiting between the network and the caller, in either
// direction: what a transfer received beyond what its reader asked for, or
// what a writer handed on that curl has not taken yet.
//
// A ring whose memory grows as bytes arrive (or at once, by Reserve), up to
// the largest size the queue has held. `limit` is a soft bound the owner
// may raise as it learns the link: CanTake keeps to it, except that an
// empty queue always takes one piece of any size, since curl hands the
// receive callback whole pieces and a transfer must never be stuck on one
// larger than the limit. Single thread; owned by its request.
#ifndef SENDWELL_PLATFORM_INET_BYTE_QUEUE_H_
#define SENDWELL_PLATFORM_INET_BYTE_QUEUE_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace inet {

class ByteQueue {
 public:
  explicit ByteQueue(size_t limit) : limit_(limit) {}

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t limit() const { return limit_; }
  void set_limit(size_t limit) { limit_ = limit; }
  // Bytes that fit before the limit.
  size_t room() const { return size_ < limit_ ? limit_ - size_ : 0; }
  // Memory held, whatever the fill.
  size_t allocated() const { return allocated_; }

  // Holds memory for `n` bytes now, so filling up to it copies nothing.
  void Reserve(size_t n) {
    if (n > allocated_) Grow(n);
  }

  // Whether Append(n) keeps the bounds above.
  bool CanTake(size_t n) const { return empty() || size_ + n <= limit_; }

  void Append(const char* data, size_t n) {
    if (n == 0) return;
    if (size_ + n > allocated_) Grow(size_ + n);
    size_t tail = (head_ + size_) % allocated_;
    size_t first = std::min(n, allocated_ - tail);
    std::memcpy(bytes_.get() + tail, data, first);
    std::memcpy(bytes_.get(), data + first, n - first);
    size_ += n;
  }

  // Moves up to n bytes into out; returns how many.
  size_t Take(char* out, size_t n) {
    n = std::min(n, size_);
    if (n == 0) return 0;
    size_t first = std::min(n, allocated_ - head_);
    std::memcpy(out, bytes_.get() + head_, first);
    std::memcpy(out + first, bytes_.get(), n - first);
    head_ = (head_ + n) % allocated_;
    size_ -= n;
    if (size_ == 0) head_ = 0;
    return n;
  }

 private:
  // Doubling keeps the copies amortised; never past what is needed or the
  // limit, so a small exchange holds little.
  void Grow(size_t needed) {
    size_t grown = std::max({needed, std::min(allocated_ * 2, limit_), kMinimumAllocation});
    // Left uninitialised: the kernel maps pages only as bytes reach them.
    std::unique_ptr<char[]> bytes(new char[grown]);
    size_t n = Take(bytes.get(), size_);
    bytes_ = std::move(bytes);
    allocated_ = grown;
    head_ = 0;
    size_ = n;
  }

  static constexpr size_t kMinimumAllocation = 64 * 1024;

  size_t limit_;
  std::unique_ptr<char[]> bytes_;
  size_t allocated_ = 0;
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace inet

#endif  // SENDWELL_PLATFORM_INET_BYTE_QUEUE_H_
