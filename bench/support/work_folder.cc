#include "bench/support/work_folder.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "bench/support/exit_trap.h"

namespace bench {

ScopedWorkFolder::ScopedWorkFolder(const std::string& prefix) : owner_(getpid()) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    perror(pattern.c_str());
    exit(2);
  }
  path_ = pattern;
  if (getenv("SENDWELL_KEEP_BENCH_DIRS") == nullptr) {
    removal_ = ExitTrap::AddCommand({"/bin/rm", "-rf", path_});
  }
}

ScopedWorkFolder::~ScopedWorkFolder() {
  // A forked child that leaves by returning must not take the parent's
  // folder with it.
  if (getpid() != owner_ || getenv("SENDWELL_KEEP_BENCH_DIRS") != nullptr) return;
  ExitTrap::Cancel(removal_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScopedWorkFolder::Subfolder(const std::string& name) const {
  std::string folder = path_ + "/" + name;
  mkdir(folder.c_str(), 0700);
  return folder;
}

}  // namespace bench
