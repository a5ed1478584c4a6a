// The SHA-256 of a file's bytes, read through a small buffer, for checking
// what a benchmark's server says it received or stored.
#ifndef SENDWELL_BENCH_SUPPORT_FILE_DIGEST_H_
#define SENDWELL_BENCH_SUPPORT_FILE_DIGEST_H_

#include <string>

namespace bench {

// Lower-case hex; "" when the file cannot be read.
std::string FileSha256(const std::string& path);

}  // namespace bench

#endif  // SENDWELL_BENCH_SUPPORT_FILE_DIGEST_H_
