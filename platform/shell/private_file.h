// Files only the user can read, made where another local user might have
// prepared a name: the workspace's archives and the upload's command file.
// A file is always made new (mode 0600): nothing standing at the name, a
// symlink above all, is ever opened, followed or replaced.
#ifndef SENDWELL_PLATFORM_SHELL_PRIVATE_FILE_H_
#define SENDWELL_PLATFORM_SHELL_PRIVATE_FILE_H_

#include <functional>
#include <string>
#include <string_view>

enum class NewFile {
  kCreated,  // the file is new and holds the whole content
  kTaken,    // something stands at the name; it is left as it was
  kFailed,   // anything else; a file this call began is removed again
};

NewFile CreatePrivateFile(const std::string& path, std::string_view content = {});

// Creates, empty, the first of name(0), name(1), ... (at most `tries`) that
// nothing stands at, so that two runs, in this process or another, never
// share it; returns its path. "" when every name is taken, when a name does
// not fit kMaxPath, or when one cannot be made for another reason (later
// names would fail alike).
std::string ReservePrivateFile(int tries, const std::function<std::string(int)>& name);

#endif  // SENDWELL_PLATFORM_SHELL_PRIVATE_FILE_H_
