#include "platform/dzip/parallel_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace dzip {
namespace {

constexpr size_t kDictionarySize = 32u << 10;
// Two blocks per worker keep every worker busy while the caller reads,
// encrypts and writes; more would only cost memory.
constexpr size_t kBlocksPerWorker = 2;
// Bounds memory on very wide machines (about 0.6 MB per worker).
constexpr int kMaxThreads = 32;

}  // namespace

int DeflateThreads() {
  if (const char* env = std::getenv("SENDWELL_DZIP_THREADS"); env != nullptr && *env != '\0') {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(env, &end, 10);
    if (errno == 0 && *end == '\0' && n >= 1)
      return static_cast<int>(std::min<long>(n, kMaxThreads));
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMaxThreads);
}

struct ParallelDeflater::Slot {
  std::vector<unsigned char> input = std::vector<unsigned char>(kDeflateBlockSize);
  size_t input_size = 0;
  bool last = false;
  std::vector<unsigned char> dictionary;
  std::vector<unsigned char> output;
  size_t output_size = 0;
  uint32_t crc = 0;
  DzipResult result = kDzipOk;
  bool done = false;  // guarded by the mutex while workers run
};

// One z_stream, reset for every block.
class ParallelDeflater::Stream {
 public:
  explicit Stream(int level) {
    ok_ = deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Stream() {
    if (ok_) deflateEnd(&zs_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void Deflate(Slot* slot) {
    slot->crc = static_cast<uint32_t>(crc32_z(0, slot->input.data(), slot->input_size));
    slot->output_size = 0;
    slot->result = Run(slot) ? kDzipOk : kDzipCannotWriteOutput;
  }

 private:
  bool Run(Slot* slot) {
    if (!ok_ || deflateReset(&zs_) != Z_OK) return false;
    if (!slot->dictionary.empty() &&
        deflateSetDictionary(&zs_, slot->dictionary.data(),
                             static_cast<uInt>(slot->dictionary.size())) != Z_OK) {
      return false;
    }
    zs_.next_in = slot->input.data();
    zs_.avail_in = static_cast<uInt>(slot->input_size);
    // The sync flush leaves the output on a byte boundary, so that the next
    // block's output can follow it directly.
    const int flush = slot->last ? Z_FINISH : Z_SYNC_FLUSH;
    if (slot->output.empty()) slot->output.resize(deflateBound(&zs_, kDeflateBlockSize) + 64);
    for (;;) {
      if (slot->output.size() - slot->output_size < 64)
        slot->output.resize(slot->output.size() * 2);
      zs_.next_out = slot->output.data() + slot->output_size;
      zs_.avail_out = static_cast<uInt>(slot->output.size() - slot->output_size);
      const int rc = deflate(&zs_, flush);
      if (rc == Z_STREAM_ERROR) return false;
      slot->output_size = slot->output.size() - zs_.avail_out;
      if (slot->last ? rc == Z_STREAM_END : zs_.avail_out != 0) return true;
    }
  }

  z_stream zs_{};
  bool ok_ = false;
};

ParallelDeflater::ParallelDeflater(int level, int threads) : level_(level) {
  const size_t workers = threads > 1 ? static_cast<size_t>(threads) : 0;
  const size_t depth = workers == 0 ? 1 : workers * kBlocksPerWorker;
  for (size_t i = 0; i < depth; ++i) slots_.push_back(std::make_unique<Slot>());
  // A worker that cannot be started leaves its share to the others, or to
  // the caller's thread when none could be.
  try {
    for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { WorkerLoop(); });
  } catch (const std::system_error&) {
  }
}

ParallelDeflater::~ParallelDeflater() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned char* ParallelDeflater::NextInput() {
  return slots_[submitted_ % slots_.size()]->input.data();
}

void ParallelDeflater::Submit(size_t size, bool last) {
  Slot* slot = slots_[submitted_ % slots_.size()].get();
  slot->input_size = size;
  slot->last = last;
  slot->dictionary = tail_;
  slot->done = false;
  const size_t keep = std::min(size, kDictionarySize);
  const size_t old = std::min(tail_.size(), kDictionarySize - keep);
  tail_.erase(tail_.begin(), tail_.end() - old);
  tail_.insert(tail_.end(), slot->input.begin() + (size - keep), slot->input.begin() + size);
  ++submitted_;
  if (workers_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(slot);
  }
  work_ready_.notify_one();
}

ParallelDeflater::Block ParallelDeflater::Next() {
  Slot* slot = slots_[taken_ % slots_.size()].get();
  if (workers_.empty()) {
    if (!own_stream_) own_stream_ = std::make_unique<Stream>(level_);
    own_stream_->Deflate(slot);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    block_done_.wait(lock, [slot] { return slot->done; });
  }
  ++taken_;
  return {slot->result, slot->output.data(), slot->output_size, slot->input_size, slot->crc};
}

void ParallelDeflater::WorkerLoop() {
  Stream stream(level_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Slot* slot = queue_.front();
    queue_.pop_front();
    lock.unlock();
    stream.Deflate(slot);
    lock.lock();
    slot->done = true;
    block_done_.notify_one();
  }
}

}  // namespace dzip
