// Reading back what a benchmark wrote or was sent: a file's SHA-256, to
// check what its server says it received or stored, and small files whole
// (the server's replies).
#ifndef SENDWELL_BENCH_SUPPORT_FILE_DIGEST_H_
#define SENDWELL_BENCH_SUPPORT_FILE_DIGEST_H_

#include <string>

namespace bench {

// Lower-case hex; "" when the file cannot be read.
std::string FileSha256(const std::string& path);

// The whole file; "" when it cannot be read. For small files only.
std::string ReadWholeFile(const std::string& path);

}  // namespace bench

#endif  // SENDWELL_BENCH_SUPPORT_FILE_DIGEST_H_
