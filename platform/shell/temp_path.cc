#include "platform/shell/temp_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool CreatePrivateDirectory(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  if (mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  // Open without following a link, then judge what was opened, so the
  // folder cannot be swapped between the check and the chmod.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
  if (ok && (st.st_mode & 0777) != 0700) ok = fchmod(fd, 0700) == 0;
  close(fd);
  return ok;
}

std::string GetTempPath() {
  const char* tmpdir = getenv("TMPDIR");
  std::string path;
  if (tmpdir != nullptr && *tmpdir != '\0') {
    path = tmpdir;
  } else {
    path = "/tmp/sendwell-" + std::to_string(geteuid());
    if (!CreatePrivateDirectory(path)) return "";
  }
  if (path.back() != '/') path += '/';
  return path;
}
