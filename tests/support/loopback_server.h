// LoopbackServer: a sendwell-server child process with its test routes,
// on a free loopback port, for the length of one test (or suite).
//
// The constructor starts $SENDWELL_BUILD_DIR/server/sendwell-server with a
// fresh data folder, waits (at most kStartTimeout) for its "listening" line
// and points SSL_CERT_FILE at the certificate it made, so every session
// opened afterwards in this process trusts it; it also sets no_proxy for
// loopback, so a proxy in the environment cannot get in the way. A start
// that fails is a test failure and leaves ok() false. The destructor stops
// the child (SIGTERM, then SIGKILL after kStopTimeout) and removes the
// data folder; a test process that dies takes the child with it. One
// thread.
#ifndef SENDWELL_TESTS_SUPPORT_LOOPBACK_SERVER_H_
#define SENDWELL_TESTS_SUPPORT_LOOPBACK_SERVER_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/server_child.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class LoopbackServer {
 public:
  static constexpr std::chrono::seconds kStartTimeout{20};
  static constexpr std::chrono::seconds kStopTimeout{3};

  // extra_args are appended to the command line (e.g. {"--bind", "127.0.0.2"}).
  explicit LoopbackServer(const std::vector<std::string>& extra_args = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool ok() const { return child_.port() != 0; }
  const std::string& host() const { return child_.host(); }
  uint16_t port() const { return child_.port(); }
  // "https://HOST:PORT"
  std::string base_url() const;
  // base_url() + path, path starting with "/".
  std::string Url(std::string_view path) const;
  // The PEM certificate that clients must trust.
  const std::string& ca_path() const { return child_.ca_path(); }
  const std::string& data_dir() const { return data_.path(); }

  // Stops the child now (SIGTERM, then SIGKILL after kStopTimeout) and
  // returns its wait status; -1 when it was not running.
  int Stop();
  // Kills the child at once (SIGKILL), as a crash would, and reaps it; the
  // data folder stays until destruction.
  void Kill();

 private:
  ScopedTempDir data_;
  ServerChild child_;  // stopped before data_ goes
};

// Percent-encodes everything but unreserved characters, for query values.
std::string UrlEncode(std::string_view text);

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_LOOPBACK_SERVER_H_
