// A TCP socket listening on a free loopback port that never accepts:
// connections to it complete in the kernel and then hear nothing. Stands
// for a service that hangs, or for another program holding a port.
#ifndef SENDWELL_TESTS_SUPPORT_SILENT_LISTENER_H_
#define SENDWELL_TESTS_SUPPORT_SILENT_LISTENER_H_

#include <cstdint>

namespace testing_support {

class SilentListener {
 public:
  // Adds a test failure when no loopback port can be had.
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  // Whether a connection is waiting to be accepted.
  bool Contacted() const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_SILENT_LISTENER_H_
