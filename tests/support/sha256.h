// SHA-256 for tests that compare what a peer received or stored.
#ifndef SENDWELL_TESTS_SUPPORT_SHA256_H_
#define SENDWELL_TESTS_SUPPORT_SHA256_H_

#include <string>
#include <string_view>

namespace testing_support {

// Lower-case hex digest of `data`.
std::string Sha256Hex(std::string_view data);

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_SHA256_H_
