// The documents a packing benchmark packs: a reproducible mix, half bytes
// that are already compressed (deflate cannot shrink them: scans, photos)
// and half text (office prose), in files from 10 kB to 50 MB.
//
// MakeDocumentMix writes them into `folder` and returns them in the order
// a user might queue them; the same call always writes the same bytes.
// Without a count, the mix is 24 files, 200 MB, from 10 kB to 50 MB.
// Files are written through a small buffer, whatever their size.
#ifndef SENDWELL_BENCH_PACK_DOCUMENT_MIX_H_
#define SENDWELL_BENCH_PACK_DOCUMENT_MIX_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Document {
  std::string path;
  uint64_t size = 0;
};

// Empty when a file could not be written.
std::vector<Document> MakeDocumentMix(const std::string& folder);

// `count` documents (half of each kind) of `total` bytes in all, in sizes
// spread evenly on a log scale, the largest about 2000 times the smallest.
std::vector<Document> MakeDocumentMix(const std::string& folder, int count, uint64_t total);

}  // namespace bench

#endif  // SENDWELL_BENCH_PACK_DOCUMENT_MIX_H_
