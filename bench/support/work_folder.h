// ScopedWorkFolder: the private folder a benchmark writes its inputs,
// outputs and child processes' temporary files into.
//
// The constructor makes a fresh folder under $TMPDIR (else /tmp); the
// destructor removes it with everything inside, and so does an exit() or
// an interrupting signal on the way (ExitTrap), unless
// SENDWELL_KEEP_BENCH_DIRS is set. A folder that cannot be made ends the
// benchmark (exit 2): nothing it would measure could run. One thread.
#ifndef SENDWELL_BENCH_SUPPORT_WORK_FOLDER_H_
#define SENDWELL_BENCH_SUPPORT_WORK_FOLDER_H_

#include <sys/types.h>

#include <string>

namespace bench {

class ScopedWorkFolder {
 public:
  // `prefix` starts the folder's name.
  explicit ScopedWorkFolder(const std::string& prefix);
  ~ScopedWorkFolder();
  ScopedWorkFolder(const ScopedWorkFolder&) = delete;
  ScopedWorkFolder& operator=(const ScopedWorkFolder&) = delete;

  // Without a trailing slash.
  const std::string& path() const { return path_; }
  // path() + "/" + name, made as a folder if it is not there yet.
  std::string Subfolder(const std::string& name) const;

 private:
  std::string path_;
  pid_t owner_;
  int removal_ = -1;
};

}  // namespace bench

#endif  // SENDWELL_BENCH_SUPPORT_WORK_FOLDER_H_
