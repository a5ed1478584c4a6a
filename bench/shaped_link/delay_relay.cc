#include "bench/shaped_link/delay_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <list>
#include <vector>

#include "bench/support/child_process.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// What one read takes from a socket at most.
constexpr size_t kReadPiece = 64 * 1024;

struct HeldPiece {
  Clock::time_point due;
  std::vector<char> bytes;
  size_t written = 0;
};

// One direction of a connection: bytes read from `from`, held, then
// written to `to`.
struct Direction {
  int from = -1;
  int to = -1;
  std::deque<HeldPiece> held;
  size_t held_bytes = 0;
  bool reader_ended = false;
  bool writer_shut = false;
  bool to_full = false;  // the last write to `to` would have blocked

  bool WantsRead() const { return !reader_ended && held_bytes < DelayRelay::kInFlight; }
};

struct Connection {
  int client = -1;
  int server = -1;
  Direction up, down;
  bool broken = false;

  bool Finished() const { return broken || (up.writer_shut && down.writer_shut); }
};

void NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is there, up to the in-flight limit; false on a reset.
bool ReadInto(Direction& d, Clock::time_point due) {
  while (d.WantsRead()) {
    HeldPiece piece{due, std::vector<char>(kReadPiece)};
    ssize_t n = read(d.from, piece.bytes.data(), piece.bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) {
      d.reader_ended = true;
      return true;
    }
    piece.bytes.resize(static_cast<size_t>(n));
    d.held_bytes += piece.bytes.size();
    d.held.push_back(std::move(piece));
  }
  return true;
}

// Writes every piece that is due; false on a reset.
bool WriteDue(Direction& d, Clock::time_point now) {
  while (!d.held.empty() && d.held.front().due <= now && !d.to_full) {
    HeldPiece& piece = d.held.front();
    ssize_t n = send(d.to, piece.bytes.data() + piece.written, piece.bytes.size() - piece.written,
                     MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      d.to_full = true;
      break;
    }
    if (n < 0) return false;
    piece.written += static_cast<size_t>(n);
    if (piece.written == piece.bytes.size()) {
      d.held_bytes -= piece.bytes.size();
      d.held.pop_front();
    }
  }
  if (d.reader_ended && d.held.empty() && !d.writer_shut) {
    shutdown(d.to, SHUT_WR);
    d.writer_shut = true;
  }
  return true;
}

int Accept(int listener, const sockaddr_in& target, std::list<Connection>& connections) {
  int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return -1;
  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server < 0 ||
      connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    if (server >= 0) close(server);
    close(client);
    return -1;
  }
  for (int fd : {client, server}) {
    NoDelay(fd);
    NonBlocking(fd);
  }
  Connection& c = connections.emplace_back();
  c.client = client;
  c.server = server;
  c.up.from = client;
  c.up.to = server;
  c.down.from = server;
  c.down.to = client;
  return 0;
}

[[noreturn]] void Serve(int listener, const sockaddr_in& target, Clock::duration hold) {
  std::list<Connection> connections;
  std::vector<pollfd> fds;
  while (true) {
    Clock::time_point now = Clock::now();
    for (auto it = connections.begin(); it != connections.end();) {
      if (!it->broken && (!WriteDue(it->up, now) || !WriteDue(it->down, now))) it->broken = true;
      if (it->Finished()) {
        close(it->client);
        close(it->server);
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
    // What to wait for: readable sides with room, writable sides that are
    // full, and the next piece to come due.
    fds.assign(1, pollfd{listener, POLLIN, 0});
    Clock::time_point wake = Clock::time_point::max();
    for (Connection& c : connections) {
      for (int fd : {c.client, c.server}) {
        Direction& reading = fd == c.client ? c.up : c.down;
        Direction& writing = fd == c.client ? c.down : c.up;
        short events = 0;
        if (reading.WantsRead()) events |= POLLIN;
        if (writing.to_full) events |= POLLOUT;
        fds.push_back(pollfd{events ? fd : -1, events, 0});
        if (!writing.to_full && !writing.held.empty()) {
          wake = std::min(wake, writing.held.front().due);
        }
      }
    }
    timespec timeout{};
    timespec* wait = nullptr;
    if (wake != Clock::time_point::max()) {
      auto left = std::max<Clock::duration>(wake - now, Clock::duration::zero());
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
      timeout.tv_nsec = static_cast<long>(ns % 1000000000);
      wait = &timeout;
    }
    if (ppoll(fds.data(), fds.size(), wait, nullptr) < 0 && errno != EINTR) _exit(1);
    now = Clock::now();
    if (fds[0].revents & POLLIN) Accept(listener, target, connections);
    size_t i = 1;
    for (Connection& c : connections) {
      if (i >= fds.size()) break;  // accepted just now
      for (int fd : {c.client, c.server}) {
        const short revents = fds[i++].revents;
        Direction& reading = fd == c.client ? c.up : c.down;
        Direction& writing = fd == c.client ? c.down : c.up;
        if (revents & POLLOUT) writing.to_full = false;
        if ((revents & (POLLIN | POLLHUP | POLLERR)) && reading.WantsRead() &&
            !ReadInto(reading, now + hold)) {
          c.broken = true;
        }
        if ((revents & POLLERR) && !(revents & POLLIN)) c.broken = true;
      }
    }
  }
}

}  // namespace

std::unique_ptr<DelayRelay> DelayRelay::Start(const std::string& netns, const std::string& target,
                                              uint16_t target_port, std::chrono::milliseconds hold,
                                              std::string* error) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(target_port);
  if (inet_pton(AF_INET, target.c_str(), &to.sin_addr) != 1) {
    *error = "not an IPv4 address: " + target;
    return nullptr;
  }
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + strerror(errno);
    return nullptr;
  }
  fflush(stdout);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    close(ready[0]);
    std::string why;
    if (!netns.empty() && !EnterNetworkNamespace(netns, &why)) {
      fprintf(stderr, "relay: %s\n", why.c_str());
      _exit(126);
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in here{};
    here.sin_family = AF_INET;
    here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof here;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&here), &length) != 0) {
      perror("relay");
      _exit(1);
    }
    uint16_t port = ntohs(here.sin_port);
    if (write(ready[1], &port, sizeof port) != sizeof port) _exit(1);
    close(ready[1]);
    Serve(listener, to, hold);
  }
  close(ready[1]);
  if (pid < 0) {
    close(ready[0]);
    *error = std::string("fork: ") + strerror(errno);
    return nullptr;
  }
  uint16_t port = 0;
  ssize_t n;
  do {
    n = read(ready[0], &port, sizeof port);
  } while (n < 0 && errno == EINTR);
  close(ready[0]);
  if (n != sizeof port || port == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    *error = "the relay did not start";
    return nullptr;
  }
  return std::unique_ptr<DelayRelay>(new DelayRelay(pid, port));
}

DelayRelay::~DelayRelay() {
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace bench
