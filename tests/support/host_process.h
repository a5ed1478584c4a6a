// sendwell-host as a child process, run as a person runs it from a shell:
// for the host's own tests and the page-script scenarios.
//
// RunHost waits for the host to end, giving each line of its standard
// output to `onLine` as it comes, and returns the exit code (128 + signal
// when killed) with everything written on each stream. A host still running
// at the deadline is killed and the test fails, so a hang shows what it
// printed rather than stopping the suite.
#ifndef SENDWELL_TESTS_SUPPORT_HOST_PROCESS_H_
#define SENDWELL_TESTS_SUPPORT_HOST_PROCESS_H_

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::ostream& operator<<(std::ostream& os, const HostRun& run);

struct HostOptions {
  // Added to this process's environment, replacing a variable of the name.
  std::map<std::string, std::string> env;
  std::function<void(const std::string&)> onLine;
  std::chrono::seconds deadline{60};
  // Run under $SENDWELL_HOST_WRAPPER (a command such as valgrind) when set.
  bool wrapped = false;
};

HostRun RunHost(const std::vector<std::string>& args, const HostOptions& options = {});

// BuildDir()/host/sendwell-host.
std::string HostBinary();

std::vector<std::string> Lines(const std::string& text);

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_HOST_PROCESS_H_
