// Runs one side of a comparison in a process of its own, so that its wall
// time, CPU time and peak resident memory are its own, and a side that
// crashes cannot take the benchmark with it.
//
// RunInChild forks; the child runs `body` and leaves with _exit(body()),
// never returning into the caller's code. RunTool does the same for a
// command line (looked up in PATH), optionally inside a network namespace.
// Both wait for the child and return what it used. Children are killed
// when the benchmark dies (PR_SET_PDEATHSIG). The peak memory includes the
// pages a child shares with its parent at the fork, so a benchmark keeps
// its own process small (files, not buffers). Main thread only.
#ifndef SENDWELL_BENCH_SUPPORT_CHILD_PROCESS_H_
#define SENDWELL_BENCH_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
  double seconds = 0;      // wall time from fork to exit
  double cpu_seconds = 0;  // user and system time of the child
  long peak_kb = 0;        // peak resident memory (ru_maxrss)
  int exit_code = -1;      // -1 when killed by a signal
  bool ok() const { return exit_code == 0; }
};

ChildRun RunInChild(const std::function<int()>& body);

// argv[0] is looked up in PATH. With `netns` set, the tool runs inside that
// network namespace (see EnterNetworkNamespace).
ChildRun RunTool(const std::vector<std::string>& argv, const std::string& netns = "");

// Runs a short administrative command (ip, tc) and waits for it; true when
// it exits with 0. Its stdout and stderr go to *output when given.
bool RunQuietly(const std::vector<std::string>& argv, std::string* output = nullptr);

// The CPU time (user and system) a running process has used so far, its
// own and not its children's; -1 when it cannot be read. For a server that
// outlives the measurements: the difference over a run is its share.
double ProcessCpuSeconds(pid_t pid);

// Moves the calling process into the named network namespace
// (/run/netns/NAME, as `ip netns add` makes it). False with *error set when
// that is not possible.
bool EnterNetworkNamespace(const std::string& name, std::string* error);

}  // namespace bench

#endif  // SENDWELL_BENCH_SUPPORT_CHILD_PROCESS_H_
