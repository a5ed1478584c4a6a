// The documents a packing benchmark packs: a reproducible mix, half bytes
// that are already compressed (deflate cannot shrink them: scans, photos)
// and half text (office prose), in files from 10 kB to 50 MB.
//
// MakeDocumentMix writes them into `folder` and returns them in the order
// a user might queue them; the same call always writes the same bytes.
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

}  // namespace bench

#endif  // SENDWELL_BENCH_PACK_DOCUMENT_MIX_H_
