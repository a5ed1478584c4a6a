// Helpers shared by the internet client's tests against the loopback
// server: environment overrides, the echo route's answer, whole-body reads.
#ifndef SENDWELL_PLATFORM_INET_INET_TEST_UTIL_H_
#define SENDWELL_PLATFORM_INET_INET_TEST_UTIL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/inet/http_file.h"
#include "platform/inet/inet_constants.h"

namespace inet_test {

// The flags every POST of the control carries.
constexpr uint32_t kPostFlags = INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT;

// Sets (or, with nullptr, unsets) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// What /test/echo saw.
struct Echo {
  std::string method;
  std::string version;
  uint64_t length = 0;
  std::string sha256;
  int remote_port = 0;
  std::vector<std::string> headers;  // "Name: value"

  // The value of the first header of that name (any case), or nullopt.
  std::optional<std::string> Header(const std::string& name) const;
};
Echo ParseEcho(const std::string& text);

// Reads the body to its end in pieces of `piece` bytes.
std::string ReadAll(CHttpFile& file, size_t piece = 8191);

std::string Sha256Hex(const std::string& data);

// The download pattern from byte offset on, n bytes.
std::string Pattern(uint64_t offset, size_t n);

}  // namespace inet_test

#endif  // SENDWELL_PLATFORM_INET_INET_TEST_UTIL_H_
