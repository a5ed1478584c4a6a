// ShapedService: sendwell-server at the far end of a ShapedLink, reached
// through a DelayRelay in the clients' namespace; what a benchmark needs
// to measure the control on a long link.
//
// Start() builds the link, starts the server in the server's namespace
// with its data in `data_dir`, and the relay (kOneWayDelay each way unless
// told otherwise) in
// the clients'. The link is not limited until Limit() is called, so a
// benchmark can first show that the relay alone does not hold it back.
// Clients reach the server at endpoint(), from inside its namespace (see
// ServiceEndpoint::Enter). Everything is stopped and removed by the
// destructor, or through ExitTrap when the benchmark is interrupted. One
// at a time; main thread only.
#ifndef SENDWELL_BENCH_SHAPED_LINK_SHAPED_SERVICE_H_
#define SENDWELL_BENCH_SHAPED_LINK_SHAPED_SERVICE_H_

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/shaped_link/delay_relay.h"
#include "bench/shaped_link/shaped_link.h"
#include "bench/support/server_process.h"
#include "bench/support/service_endpoint.h"

namespace bench {

class ShapedService {
 public:
  static constexpr std::chrono::milliseconds kOneWayDelay{10};

  // nullptr with *error saying what is missing (root, ip or tc, the
  // server or the relay).
  static std::unique_ptr<ShapedService> Start(
      const std::string& data_dir, std::string* error,
      std::chrono::milliseconds one_way_delay = kOneWayDelay);
  ShapedService(const ShapedService&) = delete;
  ShapedService& operator=(const ShapedService&) = delete;

  const ServiceEndpoint& endpoint() const { return endpoint_; }
  const ShapedLink& link() const { return *link_; }
  pid_t server_pid() const { return server_->pid(); }
  std::chrono::milliseconds one_way_delay() const { return delay_; }

  // Both directions at most `mbit` megabits per second from now on.
  bool Limit(int mbit, std::string* error, const std::string& burst = ShapedLink::kBurst) {
    return link_->Limit(mbit, error, burst);
  }

  // One line on the path, as "shaped link: ..." for the benchmark's log.
  std::string Describe() const;

 private:
  ShapedService() = default;

  // Destroyed in reverse: the relay, the server, then the namespaces.
  std::unique_ptr<ShapedLink> link_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<DelayRelay> relay_;
  ServiceEndpoint endpoint_;
  std::chrono::milliseconds delay_ = kOneWayDelay;
};

// The links the benchmarks shape.
struct LinkShape {
  const char* name;
  int mbit;                                 // each way
  std::chrono::milliseconds one_way_delay;  // held by the relay
  const char* burst;                        // the tbf bucket
};
// A LAN: 1 Gbit/s, 2 ms round trip. The bucket must refill more than one
// 64 KiB segment per kernel tick (125 MB/s over 250 ticks a second is
// 500 KB).
inline constexpr LinkShape kLanLink = {"lan", 1000, std::chrono::milliseconds(1), "512kb"};
// A long link: 100 Mbit/s, 20 ms round trip.
inline constexpr LinkShape kLongLink = {"shaped", 100, ShapedService::kOneWayDelay,
                                        ShapedLink::kBurst};

}  // namespace bench

#endif  // SENDWELL_BENCH_SHAPED_LINK_SHAPED_SERVICE_H_
