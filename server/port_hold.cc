#include "server/port_hold.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sendwell_server {

bool PortHold::Hold(const std::string& address, int port, std::string* error) {
  Release();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0) {
    *error = "cannot listen on " + address + ":" + service + ": " + gai_strerror(rc);
    return false;
  }
  int last_error = EADDRNOTAVAIL;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    ExclusivePortOptions(fd);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
      last_error = errno;
      close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    fd_ = fd;
    break;
  }
  freeaddrinfo(found);
  if (fd_ < 0) {
    *error = ListenFailure(address, port, last_error);
    return false;
  }
  return true;
}

void PortHold::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void ExclusivePortOptions(int socket) {
  int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string ListenFailure(const std::string& address, int port, int error_number) {
  std::string where = "cannot listen on " + address + ":" + std::to_string(port) + ": ";
  if (error_number == EADDRINUSE) return where + "port " + std::to_string(port) + " is in use";
  return where + std::strerror(error_number);
}

}  // namespace sendwell_server
