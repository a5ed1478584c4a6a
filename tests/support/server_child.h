// ServerChild: sendwell-server run as a child process, for tests and
// benchmarks alike (LoopbackServer, bench's ServerProcess).
//
// Start() forks and execs `argv` (argv[0] the server binary, "--port 0"
// among the arguments), its stdout on a pipe, and waits at most `timeout`
// for the line "listening https://HOST:PORT ca=PATH". `in_child`, when
// given, runs in the child before the exec (entering a network namespace,
// say); false there ends the child. The child is killed when its parent
// dies (PR_SET_PDEATHSIG). Stop() ends it gracefully, Kill() at once; the
// destructor stops it. Main thread only.
#ifndef SENDWELL_TESTS_SUPPORT_SERVER_CHILD_H_
#define SENDWELL_TESTS_SUPPORT_SERVER_CHILD_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

class ServerChild {
 public:
  ServerChild() = default;
  ~ServerChild() { Stop(std::chrono::seconds(3)); }
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;

  // False with *error when the server could not start or never said where
  // it listens; a child that was started is stopped again then.
  bool Start(std::vector<std::string> argv, std::chrono::seconds timeout,
             const std::function<bool()>& in_child, std::string* error);

  // SIGTERM, then SIGKILL after `grace`; returns the wait status, -1 when
  // it was not running.
  int Stop(std::chrono::seconds grace);
  // SIGKILL at once, as a crash would, and reaps it.
  void Kill();

  pid_t pid() const { return pid_; }
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  // The PEM certificate that clients must trust.
  const std::string& ca_path() const { return ca_path_; }

 private:
  pid_t pid_ = -1;
  std::string host_;
  uint16_t port_ = 0;
  std::string ca_path_;
};

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_SERVER_CHILD_H_
