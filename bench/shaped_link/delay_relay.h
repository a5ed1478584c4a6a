// DelayRelay: a TCP relay that holds the bytes of each direction for a
// fixed time, the delay of a long link, since this kernel has no netem.
//
// Start() forks a process that enters `netns` (when set), listens on
// 127.0.0.1 at a free port, and forwards every connection it accepts to
// target:target_port, writing each byte it read from either side `hold`
// after it was read. Per direction of a connection it keeps at most
// kInFlight bytes; past that it stops reading that side, so a receiver
// that stalls slows its sender as on a real path. kInFlight over `hold` is
// the relay's own ceiling (about 200 MB/s at 10 ms), far above any link
// it is meant to delay; callers should measure that it does not limit.
// TLS passes through untouched, so clients verify the server's
// certificate for 127.0.0.1 as on loopback. A direction ends (shutdown of
// the far side's writing) once its reader reached the end and everything
// held was written; a reset on either side drops both.
//
// The process lives until the DelayRelay is destroyed (SIGKILL) or the
// benchmark dies. Main thread only.
#ifndef SENDWELL_BENCH_SHAPED_LINK_DELAY_RELAY_H_
#define SENDWELL_BENCH_SHAPED_LINK_DELAY_RELAY_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace bench {

class DelayRelay {
 public:
  static constexpr size_t kInFlight = 2 << 20;

  // nullptr with *error when the relay could not start.
  static std::unique_ptr<DelayRelay> Start(const std::string& netns, const std::string& target,
                                           uint16_t target_port, std::chrono::milliseconds hold,
                                           std::string* error);
  ~DelayRelay();
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  // Where clients connect: 127.0.0.1 inside the relay's namespace.
  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  DelayRelay(pid_t pid, uint16_t port) : pid_(pid), port_(port) {}

  pid_t pid_;
  uint16_t port_;
};

}  // namespace bench

#endif  // SENDWELL_BENCH_SHAPED_LINK_DELAY_RELAY_H_
