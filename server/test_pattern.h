// The reproducible byte pattern of the test downloads, shared by the
// server and the tests that check what they received.
//
// Byte i of every pattern stream is PatternByte(i): no short period, so a
// lost, repeated or shifted block shows at once.
#ifndef SENDWELL_SERVER_TEST_PATTERN_H_
#define SENDWELL_SERVER_TEST_PATTERN_H_

#include <cstddef>
#include <cstdint>

namespace sendwell_server {

inline uint8_t PatternByte(uint64_t i) {
  uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint8_t>(x >> 56);
}

// Fills out with bytes offset .. offset + n - 1 of the pattern.
inline void FillPattern(uint64_t offset, char* out, size_t n) {
  for (size_t k = 0; k < n; ++k) out[k] = static_cast<char>(PatternByte(offset + k));
}

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_TEST_PATTERN_H_
