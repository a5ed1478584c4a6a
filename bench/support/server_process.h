// ServerProcess: sendwell-server with its test routes, run for the length
// of one benchmark, on loopback or inside a network namespace.
//
// The constructor starts the server of this build folder
// ($SENDWELL_BUILD_DIR/server/sendwell-server, the variable defaulting to
// the folder the benchmark was built in) bound to `bind`, inside `netns`
// when it is set, with its data in `data_dir`, and waits at most
// kStartTimeout for its "listening" line. When that fails, ok() is false
// and error() says why. The server makes its own certificate, valid for
// 127.0.0.1: clients that trust ca_path() must reach it through that
// address (directly, or through a relay listening there). The destructor
// stops it (SIGTERM, then SIGKILL after kStopTimeout). Main thread only.
#ifndef SENDWELL_BENCH_SUPPORT_SERVER_PROCESS_H_
#define SENDWELL_BENCH_SUPPORT_SERVER_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/support/service_endpoint.h"
#include "tests/support/server_child.h"

namespace bench {

class ServerProcess {
 public:
  static constexpr std::chrono::seconds kStartTimeout{20};
  static constexpr std::chrono::seconds kStopTimeout{3};

  ServerProcess(const std::string& data_dir, const std::string& bind = "127.0.0.1",
                const std::string& netns = "");
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool ok() const { return child_.port() != 0; }
  const std::string& error() const { return error_; }
  uint16_t port() const { return child_.port(); }
  const std::string& ca_path() const { return child_.ca_path(); }
  pid_t pid() const { return child_.pid(); }
  // Where clients of this namespace reach a server bound to 127.0.0.1.
  ServiceEndpoint endpoint() const { return {"127.0.0.1", port(), ca_path(), ""}; }

 private:
  testing_support::ServerChild child_;
  std::string error_;
};

// The server binary this benchmark talks to.
std::string ServerBinary();

// The "length N" and "sha256 H" lines of the reply of the server's echo
// route (POST /test/echo); false when either is missing.
bool ParseEchoReply(const std::string& reply, uint64_t* length, std::string* sha256);

}  // namespace bench

#endif  // SENDWELL_BENCH_SUPPORT_SERVER_PROCESS_H_
