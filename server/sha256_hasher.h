// Sha256Hasher: a SHA-256 digest computed piece by piece, for bodies and
// documents that stream through the service and are never whole in memory.
//
// One object per stream, used by one thread at a time. HexDigest() ends
// the stream; Update after it is not allowed.
#ifndef SENDWELL_SERVER_SHA256_HASHER_H_
#define SENDWELL_SERVER_SHA256_HASHER_H_

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace sendwell_server {

class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void Update(const char* data, size_t n);
  // 64 lower-case hex digits.
  std::string HexDigest();

 private:
  evp_md_ctx_st* ctx_;
};

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_SHA256_HASHER_H_
