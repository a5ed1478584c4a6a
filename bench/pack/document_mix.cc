#include "bench/pack/document_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

namespace bench {

namespace {

constexpr uint64_t kB = 1000, MB = 1000 * kB;
// Used once for the compressed kind and once for text: 100 MB each.
constexpr uint64_t kSizes[] = {50 * MB, 25 * MB,  12 * MB,  6 * MB,   3 * MB,  2 * MB,
                               1 * MB,  500 * kB, 300 * kB, 150 * kB, 40 * kB, 10 * kB};
// Largest over smallest document of a kind in a mix of a given count.
constexpr double kSpread = 2000;
constexpr size_t kBuffer = 1 << 16;
constexpr size_t kVocabulary = 4096;
constexpr size_t kRankTable = 1 << 16;

// splitmix64: fast, and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

bool WriteCompressed(const std::string& path, uint64_t size, uint64_t seed) {
  File out(fopen(path.c_str(), "wb"), fclose);
  if (!out) return false;
  Random random(seed);
  uint64_t block[kBuffer / 8];
  for (uint64_t written = 0; written < size;) {
    for (uint64_t& v : block) v = random.Next();
    size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof block, size - written));
    if (fwrite(block, 1, n, out.get()) != n) return false;
    written += n;
  }
  return fclose(out.release()) == 0;
}

// Made-up words whose frequencies fall off with rank as a language's do
// (Zipf), numbers now and then, sentences and lines: deflate shrinks it
// about as much as prose.
bool WriteText(const std::string& path, uint64_t size, uint64_t seed) {
  static const char* const kSyllables[] = {"ka", "lo", "min", "ter", "sa", "vu",  "re", "dan",
                                           "po", "ex", "ti",  "ol",  "an", "ber", "qu", "is"};
  Random random(seed);
  std::vector<std::string> words(kVocabulary);
  for (std::string& w : words) {
    for (uint64_t n = 1 + random.Next() % 4; n > 0; --n) w += kSyllables[random.Next() % 16];
  }
  // rank_of[u] for a uniform u: rank r with probability ~ 1/(r+1).
  std::vector<uint16_t> rank_of(kRankTable);
  for (size_t u = 0; u < kRankTable; ++u) {
    double x = (static_cast<double>(u) + 0.5) / kRankTable;
    rank_of[u] = static_cast<uint16_t>(
        std::min<double>(kVocabulary - 1, std::floor(std::pow(kVocabulary + 1.0, x) - 1)));
  }
  File out(fopen(path.c_str(), "wb"), fclose);
  if (!out) return false;
  std::string text;
  text.reserve(kBuffer + 64);
  uint64_t written = 0;
  while (written < size) {
    while (text.size() < kBuffer) {
      uint64_t r = random.Next();
      if (r % 13 == 0) {
        text += std::to_string((r >> 8) % 100000);
      } else {
        text += words[rank_of[(r >> 16) % kRankTable]];
      }
      text += (r >> 40) % 11 == 0 ? ".\n" : " ";
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(text.size(), size - written));
    if (fwrite(text.data(), 1, n, out.get()) != n) return false;
    written += n;
    text.clear();
  }
  return fclose(out.release()) == 0;
}

// The same sizes for both kinds, in the order given: a compressed document
// and a text document of each.
std::vector<Document> WriteMix(const std::string& folder, const std::vector<uint64_t>& sizes) {
  std::vector<Document> documents;
  uint64_t seed = 1;
  for (uint64_t size : sizes) {
    char name[64];
    snprintf(name, sizeof name, "/scan%02llu.jpg", static_cast<unsigned long long>(seed));
    documents.push_back({folder + name, size});
    if (!WriteCompressed(documents.back().path, size, seed++)) return {};
    snprintf(name, sizeof name, "/letter%02llu.txt", static_cast<unsigned long long>(seed));
    documents.push_back({folder + name, size});
    if (!WriteText(documents.back().path, size, seed++)) return {};
  }
  return documents;
}

}  // namespace

std::vector<Document> MakeDocumentMix(const std::string& folder) {
  return WriteMix(folder, std::vector<uint64_t>(std::begin(kSizes), std::end(kSizes)));
}

std::vector<Document> MakeDocumentMix(const std::string& folder, int count, uint64_t total) {
  // Sizes in geometric steps, largest first, the largest kSpread times the
  // smallest, scaled to the kind's half of the total; the largest takes
  // what rounding leaves over.
  const int per_kind = std::max(1, count / 2);
  const uint64_t half = total / 2;
  const double step = per_kind > 1 ? std::pow(kSpread, 1.0 / (per_kind - 1)) : 1;
  std::vector<double> weights;
  double sum = 0;
  for (int i = 0; i < per_kind; ++i) {
    weights.push_back(std::pow(step, per_kind - 1 - i));
    sum += weights.back();
  }
  std::vector<uint64_t> sizes;
  uint64_t used = 0;
  for (double w : weights) {
    sizes.push_back(std::max<uint64_t>(1, static_cast<uint64_t>(half * w / sum)));
    used += sizes.back();
  }
  if (used < half) sizes.front() += half - used;
  return WriteMix(folder, sizes);
}

}  // namespace bench
