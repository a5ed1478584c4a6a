// File operations the system needs, in the terms it uses them: delete a
// file, list a folder, look a path up. None follows a symlink at the last
// path component; none deletes or replaces a folder.
#ifndef SENDWELL_PLATFORM_SHELL_FILE_SYSTEM_H_
#define SENDWELL_PLATFORM_SHELL_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The longest path the system handles, in characters with the terminator:
// fixed buffers hold this much, and a longer path is refused, never cut.
constexpr size_t kMaxPath = 260;

struct FileInfo {
  bool isDirectory;
  uint64_t size;
  bool isRegular;  // a plain file: not a folder, pipe, socket or device
};

// Looks the path up without following a final symlink; nullopt when absent.
std::optional<FileInfo> FindFile(const std::string& path);
// Looks the path up following symlinks, as opening it would.
std::optional<FileInfo> GetFileInfo(const std::string& path);
// Deletes a file (or a symlink itself); false for a folder or on failure.
bool DeleteFile(const std::string& path);
// Clears the read-only state of a file; links and folders are left alone.
bool SetFileAttributesNormal(const std::string& path);
// Moves a file (or symlink) to `to` only when nothing stands there; never
// replaces, never moves a folder.
bool MoveFileNoReplace(const std::string& from, const std::string& to);
// Bytes the user may still write in the file system holding `path`;
// nullopt when that cannot be learnt.
std::optional<uint64_t> FreeBytes(const std::string& path);
// Names in `folder`, without "." and ".."; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

#endif  // SENDWELL_PLATFORM_SHELL_FILE_SYSTEM_H_
