// The clean-up a benchmark owes however it ends: at exit(), and on SIGINT,
// SIGTERM, SIGHUP, SIGABRT or SIGSEGV, after which the signal takes its
// usual course (a kill -9 leaves things behind; ShapedLink sweeps those).
//
// Clean-up is registered in advance as commands (an absolute path and its
// arguments) and as child processes to kill, and runs with kill, fork,
// exec and wait alone, so a signal handler can run it: first the
// processes are killed, then the commands run, the latest first. Only the
// process that registered them runs them; forked children never do.
// Capacity is small and fixed (kMaxCommands, kMaxProcesses); a
// registration past it is refused. Main thread only.
#ifndef SENDWELL_BENCH_SUPPORT_EXIT_TRAP_H_
#define SENDWELL_BENCH_SUPPORT_EXIT_TRAP_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

class ExitTrap {
 public:
  static constexpr int kMaxCommands = 8;
  static constexpr int kMaxProcesses = 8;
  static constexpr int kMaxArgs = 8;
  static constexpr size_t kMaxArgLength = 256;

  // Registers argv (argv[0] an absolute path); returns its id, or -1 when
  // it does not fit.
  static int AddCommand(const std::vector<std::string>& argv);
  // Runs command `id` now, if it is still registered, and forgets it.
  static void RunNow(int id);
  // Forgets command `id` without running it.
  static void Cancel(int id);
  // A child of this process, killed with SIGKILL unless already reaped.
  static void AddProcess(pid_t pid);
};

}  // namespace bench

#endif  // SENDWELL_BENCH_SUPPORT_EXIT_TRAP_H_
