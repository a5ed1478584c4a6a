/*
 * Writes and checks files of the server's test pattern one 1 MiB block at a time, with FillPattern
 * producing the bytes for any offset so that writing and checking agree without holding a whole
 * file. Writing hashes each block as it goes; checking regenerates the expected bytes for each
 * read.
 */
#include "bench/transfer/pattern_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "server/sha256_hasher.h"
#include "server/test_pattern.h"

namespace bench {

namespace {

constexpr size_t kBlock = 1 << 20;

}  // namespace

std::string WritePatternFile(const std::string& path, uint64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  sendwell_server::Sha256Hasher sha;
  std::vector<char> block(kBlock);
  bool ok = true;
  for (uint64_t offset = 0; ok && offset < size;) {
    // The last block is the remainder: a 2.5 MiB size gives blocks of 1 MiB, 1 MiB and 0.5 MiB.
    size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, size - offset));
    sendwell_server::FillPattern(offset, block.data(), n);
    sha.Update(block.data(), n);
    // A short write ends the loop; the digest computed so far is discarded by the empty return.
    ok = write(fd, block.data(), n) == static_cast<ssize_t>(n);
    offset += n;
  }
  // Close runs even after a failed write, and a failed close also fails the call.
  ok = close(fd) == 0 && ok;
  if (!ok) return "";
  return sha.HexDigest();
}

bool MatchesPattern(const std::string& path, uint64_t size, std::string* problem) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = path + ": " + strerror(errno);
    return false;
  }
  std::vector<char> expected(kBlock), actual(kBlock);
  uint64_t offset = 0;
  bool same = true;
  while (same) {
    ssize_t n = read(fd, actual.data(), actual.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t got = static_cast<size_t>(n);
    // Compares only the bytes still within `size`; std::min(size, offset) keeps the subtraction
    // from going below zero once the file runs past `size`, and then compare < got marks the extra
    // bytes as a difference.
    size_t compare = static_cast<size_t>(std::min<uint64_t>(got, size - std::min(size, offset)));
    sendwell_server::FillPattern(offset, expected.data(), compare);
    if (compare < got || memcmp(expected.data(), actual.data(), compare) != 0) {
      *problem = path + " differs from the pattern in the MiB at byte " + std::to_string(offset);
      same = false;
    }
    offset += got;
  }
  close(fd);
  // Catches a file that ended before `size` bytes.
  if (same && offset != size) {
    *problem = path + " has " + std::to_string(offset) + " bytes, not " + std::to_string(size);
    same = false;
  }
  return same;
}

}  // namespace bench
