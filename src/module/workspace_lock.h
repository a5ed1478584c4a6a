// Coordination of the processes that share one user's workspace.
//
// Every process that has the module loaded holds a shared lock on the
// workspace folder; emptying the workspace needs the exclusive lock, so it
// happens only when no other live process of the module could be using a
// file there (an upload's archive, a download in progress). Files left by a
// process that died are removed by the next process that loads the module
// alone. Locks are released by the kernel when a process ends.
#ifndef SENDWELL_SRC_MODULE_WORKSPACE_LOCK_H_
#define SENDWELL_SRC_MODULE_WORKSPACE_LOCK_H_

#include <string>

class WorkspaceLock {
 public:
  WorkspaceLock() = default;
  ~WorkspaceLock();
  WorkspaceLock(const WorkspaceLock&) = delete;
  WorkspaceLock& operator=(const WorkspaceLock&) = delete;

  // Opens the workspace folder and takes the shared lock; true when this
  // process was alone and took the exclusive lock first (then the caller
  // may empty the workspace before calling Share).
  bool Acquire(const std::string& workspace);
  // From exclusive to shared.
  void Share();
  // True when this process alone has the workspace now (exclusive lock
  // taken); Release drops whatever is held.
  bool TryExclusive();
  void Release();

 private:
  int fd_ = -1;
};

#endif  // SENDWELL_SRC_MODULE_WORKSPACE_LOCK_H_
