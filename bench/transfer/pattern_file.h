// Files holding sendwell-server's download pattern (server/test_pattern.h),
// so that one file is both what is uploaded and what a download of the
// same size must reproduce. Written and checked through a 1 MiB buffer,
// never held whole in memory.
#ifndef SENDWELL_BENCH_TRANSFER_PATTERN_FILE_H_
#define SENDWELL_BENCH_TRANSFER_PATTERN_FILE_H_

#include <cstdint>
#include <string>

namespace bench {

// Writes the first `size` pattern bytes to `path`; returns their SHA-256
// in lower-case hex, or "" when the file could not be written.
std::string WritePatternFile(const std::string& path, uint64_t size);

// True when `path` holds exactly the first `size` pattern bytes; otherwise
// false with *problem saying where it differs.
bool MatchesPattern(const std::string& path, uint64_t size, std::string* problem);

}  // namespace bench

#endif  // SENDWELL_BENCH_TRANSFER_PATTERN_FILE_H_
