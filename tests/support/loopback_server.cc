#include "tests/support/loopback_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

namespace testing_support {

namespace {

// Reads stdout of the child up to the first line feed, within the deadline.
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

LoopbackServer::LoopbackServer(const std::vector<std::string>& extra_args) {
  std::string binary = BuildDir() + "/server/sendwell-server";
  std::vector<std::string> args = {
      binary, "--port", "0", "--data", data_.path() + "/server", "--test-routes"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // A test process that crashes must not leave its server behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(out[1], STDOUT_FILENO);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  if (pid_ < 0) {
    close(out[0]);
    ADD_FAILURE() << "cannot start " << binary << ": " << strerror(errno);
    return;
  }
  std::string line;
  bool got = ReadFirstLine(out[0], std::chrono::steady_clock::now() + kStartTimeout, &line);
  close(out[0]);
  // listening https://HOST:PORT ca=PATH
  const std::string prefix = "listening https://";
  size_t colon = line.rfind(':', line.find(' ', prefix.size()));
  size_t ca = line.find(" ca=");
  if (!got || line.compare(0, prefix.size(), prefix) != 0 || colon == std::string::npos ||
      ca == std::string::npos) {
    ADD_FAILURE() << "sendwell-server did not start; first line: '" << line << "'";
    return;
  }
  host_ = line.substr(prefix.size(), colon - prefix.size());
  port_ = static_cast<uint16_t>(std::stoi(line.substr(colon + 1, ca - colon - 1)));
  ca_path_ = line.substr(ca + 4);
  setenv("SSL_CERT_FILE", ca_path_.c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
}

LoopbackServer::~LoopbackServer() { Stop(); }

int LoopbackServer::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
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

void LoopbackServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string LoopbackServer::base_url() const {
  return "https://" + host_ + ":" + std::to_string(port_);
}

std::string LoopbackServer::Url(std::string_view path) const {
  return base_url() + std::string(path);
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace testing_support
