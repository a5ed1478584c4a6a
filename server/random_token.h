// Random names for stored documents and prepared downloads.
//
// Drawn from the kernel's random source: a download path is all that
// guards a prepared archive, so it must not be guessable. Any thread.
#ifndef SENDWELL_SERVER_RANDOM_TOKEN_H_
#define SENDWELL_SERVER_RANDOM_TOKEN_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace sendwell_server {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kMixedCaseLetters =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";

// `length` characters drawn uniformly from `alphabet` (at most 256 of them).
std::string RandomToken(size_t length, std::string_view alphabet);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_RANDOM_TOKEN_H_
