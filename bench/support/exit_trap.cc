#include "bench/support/exit_trap.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr int kTrapSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV};

struct Command {
  bool used = false;
  char args[ExitTrap::kMaxArgs][ExitTrap::kMaxArgLength] = {};
  int count = 0;
};

// Fixed storage: a signal handler reads it, and may not allocate.
struct State {
  pid_t owner = 0;
  Command commands[ExitTrap::kMaxCommands];
  pid_t processes[ExitTrap::kMaxProcesses] = {};
  int process_count = 0;
};
State g_state;

void Run(Command& command) {
  if (!command.used) return;
  command.used = false;
  char* argv[ExitTrap::kMaxArgs + 1] = {};
  for (int i = 0; i < command.count; ++i) argv[i] = command.args[i];
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execv(argv[0], argv);
    _exit(127);
  }
  int status;
  if (pid > 0) waitpid(pid, &status, 0);
}

void RunAll() {
  if (getpid() != g_state.owner) return;
  int status;
  for (int i = 0; i < g_state.process_count; ++i) {
    // Only a child not yet reaped: its id cannot have been reused.
    if (waitpid(g_state.processes[i], &status, WNOHANG) == 0) {
      kill(g_state.processes[i], SIGKILL);
      waitpid(g_state.processes[i], &status, 0);
    }
  }
  g_state.process_count = 0;
  for (int i = ExitTrap::kMaxCommands - 1; i >= 0; --i) Run(g_state.commands[i]);
}

void OnSignal(int signal_number) {
  RunAll();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void Install() {
  if (g_state.owner == getpid()) return;
  g_state = State();
  g_state.owner = getpid();
  static bool at_exit = false;
  if (!at_exit) atexit(&RunAll);
  at_exit = true;
  for (int s : kTrapSignals) {
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    for (int t : kTrapSignals) sigaddset(&action.sa_mask, t);
    sigaction(s, &action, nullptr);
  }
}

}  // namespace

int ExitTrap::AddCommand(const std::vector<std::string>& argv) {
  Install();
  if (argv.empty() || argv.size() > static_cast<size_t>(kMaxArgs) || argv[0][0] != '/') {
    return -1;
  }
  for (const std::string& a : argv) {
    if (a.size() >= kMaxArgLength) return -1;
  }
  for (int id = 0; id < kMaxCommands; ++id) {
    Command& command = g_state.commands[id];
    if (command.used) continue;
    command = Command();
    for (const std::string& a : argv) strcpy(command.args[command.count++], a.c_str());
    command.used = true;
    return id;
  }
  return -1;
}

void ExitTrap::RunNow(int id) {
  if (id >= 0 && id < kMaxCommands && g_state.owner == getpid()) Run(g_state.commands[id]);
}

void ExitTrap::Cancel(int id) {
  if (id >= 0 && id < kMaxCommands && g_state.owner == getpid()) {
    g_state.commands[id].used = false;
  }
}

void ExitTrap::AddProcess(pid_t pid) {
  Install();
  if (g_state.process_count < kMaxProcesses) g_state.processes[g_state.process_count++] = pid;
}

}  // namespace bench
