// PortHold: the listening port, taken before the server touches its data
// folder, so a second server on a port in use stops without creating a
// folder, a certificate or a database.
//
// The HTTP library binds its own socket and offers no way to adopt one, so
// the hold is let go just before the library binds (Release()); the library
// must then bind without SO_REUSEPORT (ExclusivePortOptions), or a second
// server would share the port with the first and both would answer. One
// thread.
#ifndef SENDWELL_SERVER_PORT_HOLD_H_
#define SENDWELL_SERVER_PORT_HOLD_H_

#include <string>

namespace sendwell_server {

class PortHold {
 public:
  PortHold() = default;
  ~PortHold() { Release(); }
  PortHold(const PortHold&) = delete;
  PortHold& operator=(const PortHold&) = delete;

  // Binds and listens on address:port (port 0: any free port). False with
  // a one-line *error that gives the reason ("port 8443 is in use").
  bool Hold(const std::string& address, int port, std::string* error);
  // The port held (the one chosen for port 0); 0 before Hold succeeds.
  int port() const { return port_; }
  void Release();

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Socket options for the library's listening socket: SO_REUSEADDR only, so
// a restart is not refused for connections still in TIME_WAIT, but a port
// another process listens on is.
void ExclusivePortOptions(int socket);

// "cannot listen on ADDRESS:PORT: REASON" for the errno of a failed bind.
std::string ListenFailure(const std::string& address, int port, int error_number);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_PORT_HOLD_H_
