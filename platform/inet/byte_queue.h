// ByteQueue: the bytes a transfer received beyond what its reader asked for.
//
// curl hands the receive callback a whole piece and cannot take it back in
// part, so whatever does not fit the reader's buffer waits here. The queue
// holds at most `capacity` bytes, except that an empty queue always takes
// one piece of any size, so a transfer can never be stuck on a piece larger
// than the queue. Single thread; owned by its request.
#ifndef SENDWELL_PLATFORM_INET_BYTE_QUEUE_H_
#define SENDWELL_PLATFORM_INET_BYTE_QUEUE_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace inet {

class ByteQueue {
 public:
  explicit ByteQueue(size_t capacity) : capacity_(capacity) {}

  size_t size() const { return end_ - begin_; }
  bool empty() const { return begin_ == end_; }

  // Whether Append(n) keeps the bounds above.
  bool CanTake(size_t n) const { return empty() || size() + n <= capacity_; }

  void Append(const char* data, size_t n) {
    if (n == 0) return;
    if (empty()) begin_ = end_ = 0;
    if (bytes_.size() - end_ < n && begin_ > 0) {
      // Slide the unread bytes to the front before growing.
      std::memmove(bytes_.data(), bytes_.data() + begin_, size());
      end_ -= begin_;
      begin_ = 0;
    }
    if (bytes_.size() - end_ < n) bytes_.resize(std::max(capacity_, end_ + n));
    std::memcpy(bytes_.data() + end_, data, n);
    end_ += n;
  }

  // Moves up to n bytes into out; returns how many.
  size_t Take(char* out, size_t n) {
    n = std::min(n, size());
    if (n == 0) return 0;
    std::memcpy(out, bytes_.data() + begin_, n);
    begin_ += n;
    return n;
  }

 private:
  size_t capacity_;
  std::vector<char> bytes_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace inet

#endif  // SENDWELL_PLATFORM_INET_BYTE_QUEUE_H_
