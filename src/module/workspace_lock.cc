/*
 * Wraps flock on the workspace folder's descriptor. Acquire opens the folder and tries for the
 * exclusive lock, and otherwise waits for a shared one; closing the descriptor drops whichever
 * lock is held.
 */
#include "src/module/workspace_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

WorkspaceLock::~WorkspaceLock() { Release(); }

bool WorkspaceLock::Acquire(const std::string& workspace) {
  Release();
  fd_ = open(workspace.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return false;
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
  flock(fd_, LOCK_SH);
  return false;
}

void WorkspaceLock::Share() {
  if (fd_ >= 0) flock(fd_, LOCK_SH);
}

bool WorkspaceLock::TryExclusive() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }

void WorkspaceLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}
