#include "tests/support/server_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace testing_support {

namespace {

// Reads the child's stdout up to the first line feed, within the deadline.
bool ReadFirstLine(int fd, std::chrono::steady_clock::time_point deadline, std::string* line) {
  char c;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

}  // namespace

bool ServerChild::Start(std::vector<std::string> argv, std::chrono::seconds timeout,
                        const std::function<bool()>& in_child, std::string* error) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + strerror(errno);
    return false;
  }
  fflush(stdout);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // A test or benchmark that crashes must not leave its server behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (in_child && !in_child()) _exit(126);
    dup2(out[1], STDOUT_FILENO);
    execv(args[0], args.data());
    fprintf(stderr, "cannot run %s: %s\n", args[0], strerror(errno));
    _exit(127);
  }
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    *error = "cannot start " + argv[0] + ": " + strerror(errno);
    return false;
  }
  std::string line;
  bool got = ReadFirstLine(out[0], std::chrono::steady_clock::now() + timeout, &line);
  close(out[0]);
  // listening https://HOST:PORT ca=PATH
  const std::string prefix = "listening https://";
  size_t colon = line.rfind(':', line.find(' ', prefix.size()));
  size_t ca = line.find(" ca=");
  if (got && line.compare(0, prefix.size(), prefix) == 0 && colon != std::string::npos &&
      ca != std::string::npos && colon > prefix.size()) {
    host_ = line.substr(prefix.size(), colon - prefix.size());
    port_ = static_cast<uint16_t>(atoi(line.substr(colon + 1, ca - colon - 1).c_str()));
    ca_path_ = line.substr(ca + 4);
  }
  if (port_ == 0) {
    *error = argv[0] + " did not start; its first line: '" + line + "'";
    Kill();
    return false;
  }
  return true;
}

int ServerChild::Stop(std::chrono::seconds grace) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + grace;
  int status = -1;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return status;
}

void ServerChild::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testing_support
