// The server process as its clients see it: the line it prints, its
// certificate, and a clean stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_server.h"
#include "tests/support/silent_listener.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::LoopbackServer;
using testing_support::ScopedTempDir;

struct ServerRun {
  int exit_code = -1;  // -1: still running at the deadline, then killed
  std::string out;
  std::string err;
};

// Runs sendwell-server with `args` until it exits (at most 10 s).
ServerRun RunServer(const std::vector<std::string>& args) {
  ScopedTempDir outputs;
  std::string out_path = outputs.path() + "/stdout";
  std::string err_path = outputs.path() + "/stderr";
  std::vector<std::string> all = {testing_support::BuildDir() + "/server/sendwell-server"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = 0;
  ServerRun run;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return run;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.out = testing_support::ReadFile(out_path);
  run.err = testing_support::ReadFile(err_path);
  return run;
}

TEST(SendwellServerTest, ReportsWhereItListensAndStopsCleanlyOnSigterm) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  EXPECT_EQ(server.host(), "127.0.0.1");
  EXPECT_NE(server.port(), 0);
  EXPECT_EQ(server.ca_path().rfind(server.data_dir(), 0), 0u) << server.ca_path();
  EXPECT_TRUE(testing_support::PathExists(server.ca_path()));

  int status = server.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "stopped by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST(SendwellServerTest, RefusesAPortItCannotHoldWithTheReasonAndCreatesNothing) {
  LoopbackServer first;
  ASSERT_TRUE(first.ok());
  testing_support::SilentListener other;  // another program holding a port
  ASSERT_NE(other.port(), 0);
  ScopedTempDir scratch;
  struct Case {
    const char* what;
    std::string bind;
    int port;
    std::string reason;
  } cases[] = {
      {"another sendwell-server", "127.0.0.1", first.port(),
       "port " + std::to_string(first.port()) + " is in use"},
      {"another program", "127.0.0.1", other.port(),
       "port " + std::to_string(other.port()) + " is in use"},
      // TEST-NET-1: never an address of this machine.
      {"an address not here", "192.0.2.1", 0, "Cannot assign requested address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data = scratch.path() + "/data-" + std::to_string(c.port);
    ServerRun run = RunServer({"--bind", c.bind, "--port", std::to_string(c.port), "--data", data});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("sendwell-server: cannot listen on " + c.bind + ":"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(testing_support::PathExists(data));
  }
}

TEST(SendwellServerTest, HelpNamesTheDefaultDataFolder) {
  ServerRun run = RunServer({"--help"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("usage: sendwell-server"), std::string::npos) << run.out;
  const char* xdg = getenv("XDG_DATA_HOME");
  std::string expected = xdg != nullptr && *xdg == '/'
                             ? std::string(xdg) + "/sendwell-server"
                             : std::string(getenv("HOME")) + "/.local/share/sendwell-server";
  EXPECT_NE(run.out.find("data folder is " + expected + "\n"), std::string::npos) << run.out;
}

}  // namespace
