#include "bench/support/file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "server/sha256_hasher.h"

namespace bench {

std::string FileSha256(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  sendwell_server::Sha256Hasher sha;
  std::vector<char> block(1 << 20);
  ssize_t n;
  while ((n = read(fd, block.data(), block.size())) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    sha.Update(block.data(), static_cast<size_t>(n));
  }
  close(fd);
  return n == 0 ? sha.HexDigest() : "";
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace bench
