/*
 * Helpers for the loopback tests. ScopedEnv saves a variable's prior value when built and restores
 * or unsets it when destroyed. ParseEcho turns the echo route's "key value" lines into an Echo.
 * ReadAll, Sha256Hex (OpenSSL EVP) and Pattern (the server's FillPattern) let tests compare
 * bodies.
 */
#include "platform/inet/inet_test_util.h"

#include <openssl/evp.h>
#include <stdlib.h>
#include <strings.h>

#include <cstdio>
#include <sstream>

#include "server/test_pattern.h"

namespace inet_test {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // old_ stays empty when the variable was unset, so the destructor unsets it rather than setting
  // it to "".
  if (const char* old = getenv(name)) old_ = old;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::optional<std::string> Echo::Header(const std::string& name) const {
  for (const std::string& line : headers) {
    // This needs the colon right after the name. The value starts two characters later, so exactly
    // one space after the colon is assumed. For example, name "Host" and line "host: a" give "a".
    if (line.size() > name.size() + 1 && line[name.size()] == ':' &&
        strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
      return line.substr(name.size() + 2);
    }
  }
  return std::nullopt;
}

Echo ParseEcho(const std::string& text) {
  Echo echo;
  std::istringstream in(text);
  std::string line;
  // Unknown keys are ignored, and a repeated key overwrites the earlier value; header lines
  // accumulate instead. A non-numeric length or remote-port makes stoull or stoi throw.
  while (std::getline(in, line)) {
    size_t space = line.find(' ');
    std::string key = line.substr(0, space);
    std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "method") echo.method = value;
    if (key == "version") echo.version = value;
    if (key == "length") echo.length = std::stoull(value);
    if (key == "sha256") echo.sha256 = value;
    if (key == "remote-port") echo.remote_port = std::stoi(value);
    if (key == "header") echo.headers.push_back(value);
  }
  return echo;
}

std::string ReadAll(CHttpFile& file, size_t piece) {
  std::string body;
  std::vector<char> buf(piece);
  while (size_t n = file.Read(buf.data(), buf.size())) body.append(buf.data(), n);
  return body;
}

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // For SHA-256, size becomes 32, so the hex string is 64 lower-case characters.
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string Pattern(uint64_t offset, size_t n) {
  std::string out(n, '\0');
  sendwell_server::FillPattern(offset, out.data(), n);
  return out;
}

}  // namespace inet_test
