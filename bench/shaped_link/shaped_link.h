// ShapedLink: a network path of a chosen rate between two network
// namespaces of the benchmark's own, made for one run and removed after it.
//
// Two namespaces ("sendwell-bench-<pid>-client" and "-server") joined by a
// veth pair, with link-local addresses (kClientAddress, kServerAddress) on
// the pair, so that nothing outside the two namespaces can be reached or
// disturbed, and loopback up in both. Limit() puts a token-bucket filter
// (tc tbf) on each end's sending side, so both directions get the rate.
// The kernel's delay emulation (netem) is not available here; DelayRelay
// adds the round trip in user space.
//
// Create() needs root and the `ip` and `tc` tools; otherwise it returns
// nullptr with the reason. It first removes namespaces left by a benchmark
// that was killed outright (named after a process that no longer exists).
// The namespaces, and the processes adopted into them, are removed by the
// destructor, and through ExitTrap at exit() and on an interrupting
// signal. One ShapedLink at a time; main thread only; forked children
// never remove it.
#ifndef SENDWELL_BENCH_SHAPED_LINK_SHAPED_LINK_H_
#define SENDWELL_BENCH_SHAPED_LINK_SHAPED_LINK_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {

class ShapedLink {
 public:
  static constexpr char kClientAddress[] = "169.254.77.1";
  static constexpr char kServerAddress[] = "169.254.77.2";
  static constexpr char kPrefixLength[] = "/30";
  // The bucket holds the largest packet the veth hands over at once (a
  // 64 KiB GSO segment), so tbf never has to split one.
  static constexpr char kBurst[] = "64kb";
  // The longest a packet may queue for its tokens: the link's buffer.
  static constexpr char kQueueLatency[] = "50ms";

  static std::unique_ptr<ShapedLink> Create(std::string* error);
  ~ShapedLink();
  ShapedLink(const ShapedLink&) = delete;
  ShapedLink& operator=(const ShapedLink&) = delete;

  const std::string& client_namespace() const { return client_ns_; }
  const std::string& server_namespace() const { return server_ns_; }

  // Both directions at most `mbit` megabits per second, with a bucket of
  // `burst`; false with *error when tc refuses (no tbf in the kernel, say).
  bool Limit(int mbit, std::string* error, const std::string& burst = kBurst);

  // A process started inside one of the namespaces (a child of this
  // process): killed before the namespaces are removed on an interrupted
  // run. Its owner still stops and reaps it in the normal course.
  void Adopt(pid_t pid);

 private:
  ShapedLink();
  bool Build(std::string* error);
  bool Ip(const std::string& netns, const std::string& args, std::string* error);

  std::string client_ns_, server_ns_, client_if_, server_if_;
  std::string ip_, tc_;
  std::vector<int> removals_;  // ExitTrap commands
  std::vector<pid_t> adopted_;
};

}  // namespace bench

#endif  // SENDWELL_BENCH_SHAPED_LINK_SHAPED_LINK_H_
