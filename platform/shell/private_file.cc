#include "platform/shell/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shell/file_system.h"

NewFile CreatePrivateFile(const std::string& path, std::string_view content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? NewFile::kTaken : NewFile::kFailed;
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (close(fd) == 0 && done == content.size()) return NewFile::kCreated;
  unlink(path.c_str());
  return NewFile::kFailed;
}

std::string ReservePrivateFile(int tries, const std::function<std::string(int)>& name) {
  for (int n = 0; n < tries; ++n) {
    std::string path = name(n);
    if (path.empty() || path.size() >= kMaxPath) return "";
    switch (CreatePrivateFile(path)) {
      case NewFile::kCreated:
        return path;
      case NewFile::kTaken:
        continue;
      case NewFile::kFailed:
        return "";
    }
  }
  return "";
}
