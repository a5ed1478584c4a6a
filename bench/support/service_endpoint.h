// ServiceEndpoint: where a benchmark's clients reach sendwell-server, and
// how a client process gets ready to reach it.
//
// The server's certificate is valid for 127.0.0.1 only, so `host` is that
// address (the server itself on loopback, or a relay listening there in
// the clients' namespace). A child process calls Enter() before it makes
// any connection: it moves into `netns` when set, trusts `ca_path`, and
// keeps any configured proxy out of the way.
#ifndef SENDWELL_BENCH_SUPPORT_SERVICE_ENDPOINT_H_
#define SENDWELL_BENCH_SUPPORT_SERVICE_ENDPOINT_H_

#include <cstdint>
#include <string>

namespace bench {

struct ServiceEndpoint {
  std::string host;
  uint16_t port = 0;
  std::string ca_path;
  std::string netns;  // where clients run; "" for this namespace

  // "host:port", as the control's Domain property takes it.
  std::string Domain() const { return host + ":" + std::to_string(port); }
  std::string Url(const std::string& path) const { return "https://" + Domain() + path; }

  // In a child process; false after printing why to stderr.
  bool Enter() const;
};

}  // namespace bench

#endif  // SENDWELL_BENCH_SUPPORT_SERVICE_ENDPOINT_H_
