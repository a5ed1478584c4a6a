#include "bench/support/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace bench {

namespace {

// In a fresh child: dies with the parent, even one that died just before.
void TieToParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
}

[[noreturn]] void Exec(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  fprintf(stderr, "cannot run %s: %s\n", args[0], strerror(errno));
  _exit(127);
}

}  // namespace

ChildRun RunInChild(const std::function<int()>& body) {
  ChildRun run;
  fflush(stdout);
  fflush(stderr);
  const pid_t parent = getpid();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return run;
  }
  if (pid == 0) {
    TieToParent(parent);
    int code = body();
    fflush(stdout);
    fflush(stderr);
    _exit(code);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_kb = usage.ru_maxrss;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ChildRun RunTool(const std::vector<std::string>& argv, const std::string& netns) {
  return RunInChild([&]() -> int {
    std::string error;
    if (!netns.empty() && !EnterNetworkNamespace(netns, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 126;
    }
    Exec(argv);
  });
}

bool RunQuietly(const std::vector<std::string>& argv, std::string* output) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  fflush(stdout);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    TieToParent(parent);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    Exec(argv);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  if (pid < 0) return false;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output != nullptr) *output = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool EnterNetworkNamespace(const std::string& name, std::string* error) {
  const std::string path = "/run/netns/" + name;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + strerror(errno);
    return false;
  }
  bool entered = setns(fd, CLONE_NEWNET) == 0;
  if (!entered) *error = "cannot enter network namespace " + name + ": " + strerror(errno);
  close(fd);
  return entered;
}

double ProcessCpuSeconds(pid_t pid) {
  FILE* stat = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return -1;
  char line[1024];
  const bool read = fgets(line, sizeof line, stat) != nullptr;
  fclose(stat);
  // The command name in parentheses may hold spaces: count fields after it.
  const char* after = read ? strrchr(line, ')') : nullptr;
  unsigned long user = 0, system = 0;
  if (after == nullptr || sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                                 &user, &system) != 2) {
    return -1;
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace bench
