#include "bench/transfer/pattern_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "server/test_pattern.h"

namespace bench {

namespace {

constexpr size_t kBlock = 1 << 20;

}  // namespace

std::string WritePatternFile(const std::string& path, uint64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "";
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr);
  std::vector<char> block(kBlock);
  bool ok = true;
  for (uint64_t offset = 0; ok && offset < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, size - offset));
    sendwell_server::FillPattern(offset, block.data(), n);
    EVP_DigestUpdate(sha.get(), block.data(), n);
    ok = write(fd, block.data(), n) == static_cast<ssize_t>(n);
    offset += n;
  }
  ok = close(fd) == 0 && ok;
  if (!ok) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(sha.get(), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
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
    size_t compare = static_cast<size_t>(std::min<uint64_t>(got, size - std::min(size, offset)));
    sendwell_server::FillPattern(offset, expected.data(), compare);
    if (compare < got || memcmp(expected.data(), actual.data(), compare) != 0) {
      *problem = path + " differs from the pattern in the MiB at byte " + std::to_string(offset);
      same = false;
    }
    offset += got;
  }
  close(fd);
  if (same && offset != size) {
    *problem = path + " has " + std::to_string(offset) + " bytes, not " + std::to_string(size);
    same = false;
  }
  return same;
}

}  // namespace bench
