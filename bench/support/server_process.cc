#include "bench/support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/support/child_process.h"

namespace bench {

namespace {

// The first line the child prints, within the deadline.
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

std::string ServerBinary() {
  const char* dir = getenv("SENDWELL_BUILD_DIR");
  return std::string(dir && *dir ? dir : SENDWELL_BUILD_DIR) + "/server/sendwell-server";
}

ServerProcess::ServerProcess(const std::string& data_dir, const std::string& bind,
                             const std::string& netns) {
  std::vector<std::string> args = {ServerBinary(), "--bind", bind,           "--port", "0",
                                   "--data",       data_dir, "--test-routes"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  fflush(stdout);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    std::string why;
    if (!netns.empty() && !EnterNetworkNamespace(netns, &why)) {
      fprintf(stderr, "%s\n", why.c_str());
      _exit(126);
    }
    dup2(out[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    fprintf(stderr, "cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(127);
  }
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    error_ = std::string("fork: ") + strerror(errno);
    return;
  }
  std::string line;
  bool got = ReadFirstLine(out[0], std::chrono::steady_clock::now() + kStartTimeout, &line);
  close(out[0]);
  // listening https://HOST:PORT ca=PATH
  const std::string prefix = "listening https://";
  size_t space = line.find(' ', prefix.size());
  size_t colon = line.rfind(':', space);
  size_t ca = line.find(" ca=");
  if (!got || line.compare(0, prefix.size(), prefix) != 0 || colon == std::string::npos ||
      ca == std::string::npos) {
    error_ = args[0] + " did not start; its first line: '" + line + "'";
    return;
  }
  port_ = static_cast<uint16_t>(atoi(line.substr(colon + 1, ca - colon - 1).c_str()));
  ca_path_ = line.substr(ca + 4);
  if (port_ == 0) error_ = "no port in '" + line + "'";
}

ServerProcess::~ServerProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ParseEchoReply(const std::string& reply, uint64_t* length, std::string* sha256) {
  std::istringstream lines(reply);
  std::string key, value;
  bool have_length = false, have_sha = false;
  while (lines >> key >> value) {
    if (key == "length") {
      char* end = nullptr;
      *length = strtoull(value.c_str(), &end, 10);
      have_length = !value.empty() && *end == '\0';
    } else if (key == "sha256") {
      *sha256 = value;
      have_sha = true;
    }
    std::getline(lines, value);
  }
  return have_length && have_sha;
}

}  // namespace bench
