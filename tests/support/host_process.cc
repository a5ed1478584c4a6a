#include "tests/support/host_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace testing_support {

namespace {

std::vector<std::string> Environment(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (!env.contains(entry.substr(0, entry.find('=')))) entries.push_back(entry);
  }
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const HostRun& run) {
  return os << "exit " << run.exitCode << "\n--- stdout\n" << run.out << "--- stderr\n" << run.err;
}

std::string HostBinary() { return BuildDir() + "/host/sendwell-host"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

HostRun RunHost(const std::vector<std::string>& args, const HostOptions& options) {
  std::vector<std::string> command = {HostBinary()};
  const char* wrapper = getenv("SENDWELL_HOST_WRAPPER");
  if (options.wrapped && wrapper != nullptr && *wrapper != '\0') {
    command = {"/bin/sh", "-c", std::string(wrapper) + " \"$0\" \"$@\"", HostBinary()};
  }
  command.insert(command.end(), args.begin(), args.end());
  std::vector<std::string> env = Environment(options.env);
  std::vector<char*> argv = Pointers(command);
  std::vector<char*> envp = Pointers(env);

  ScopedTempDir outputs;
  std::string errPath = outputs.path() + "/stderr";
  HostRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(rc);
    return run;
  }

  auto deadline = std::chrono::steady_clock::now() + options.deadline;
  bool late = false;
  std::string pending;
  char buffer[4096];
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      late = true;
      break;
    }
    pollfd wait = {out[0], POLLIN, 0};
    if (poll(&wait, 1, 50) <= 0) continue;
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.out.append(buffer, n);
    pending.append(buffer, n);
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      if (options.onLine) options.onLine(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  close(out[0]);
  int status = 0;
  while (!late && waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) late = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (late) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "sendwell-host did not finish within " << options.deadline.count() << " s";
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = ReadFile(errPath);
  return run;
}

}  // namespace testing_support
