#include "server/random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace sendwell_server {

std::string RandomToken(size_t length, std::string_view alphabet) {
  // Bytes at or above `limit` would favour the first letters; they are
  // drawn again.
  const unsigned limit = 256 - 256 % alphabet.size();
  std::string token;
  while (token.size() < length) {
    uint8_t bytes[64];
    ssize_t got = getrandom(bytes, sizeof bytes, 0);
    if (got < 0 && errno == EINTR) continue;
    // Without randomness there is no safe name to hand out.
    if (got <= 0) std::abort();
    for (ssize_t i = 0; i < got && token.size() < length; ++i) {
      if (bytes[i] < limit) token += alphabet[bytes[i] % alphabet.size()];
    }
  }
  return token;
}

}  // namespace sendwell_server
