// Deflates one raw stream in independent blocks on worker threads.
//
// The input is cut into kDeflateBlockSize pieces; each is deflated on its
// own with the 32 KiB before it as dictionary and ends with a sync flush
// (the last with the stream's end), so the pieces' outputs concatenate into
// one valid deflate stream that any inflater reads. The output depends only
// on the input and the level, never on the thread count or the timing. A
// block costs a few bytes more than one long stream would.
//
// Driven from one thread, the caller's: fill NextInput(), Submit it, and
// take the blocks back in order with Next. At most capacity() blocks are in
// flight, so memory is bounded whatever the stream's length. With one
// thread (or when no thread can be started) Next deflates on the caller's
// thread. The destructor stops the workers after the block each is on, so
// abandoning a stream (a cancel, a failed write) returns promptly.
#ifndef SENDWELL_PLATFORM_DZIP_PARALLEL_DEFLATER_H_
#define SENDWELL_PLATFORM_DZIP_PARALLEL_DEFLATER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dzip/command_records.h"

namespace dzip {

inline constexpr size_t kDeflateBlockSize = 128u << 10;

// Threads to deflate on: SENDWELL_DZIP_THREADS when set to a count, else
// one per core the machine has.
int DeflateThreads();

class ParallelDeflater {
 public:
  struct Block {
    DzipResult result;  // kDzipCannotWriteOutput when deflate failed
    unsigned char* data;
    size_t size;
    size_t input_size;
    uint32_t crc;  // of the block's input
  };

  // `level` as deflateInit2 takes it.
  ParallelDeflater(int level, int threads);
  ~ParallelDeflater();
  ParallelDeflater(const ParallelDeflater&) = delete;
  ParallelDeflater& operator=(const ParallelDeflater&) = delete;

  size_t capacity() const { return slots_.size(); }
  size_t in_flight() const { return submitted_ - taken_; }

  // Room for kDeflateBlockSize bytes of the next block; only while
  // in_flight() < capacity().
  unsigned char* NextInput();
  // Hands on the `size` bytes put into NextInput(). Every block but the
  // `last` must be full.
  void Submit(size_t size, bool last);
  // Waits for the oldest block handed on and not yet taken; requires
  // in_flight() > 0. The block's data stays valid until the next Submit.
  Block Next();

 private:
  struct Slot;
  class Stream;

  void WorkerLoop();

  const int level_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<unsigned char> tail_;  // the last input before NextInput()
  uint64_t submitted_ = 0;
  uint64_t taken_ = 0;
  std::unique_ptr<Stream> own_stream_;  // without workers

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::deque<Slot*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_PARALLEL_DEFLATER_H_
