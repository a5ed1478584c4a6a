// Folder operations the service's data folder needs: private folders,
// durable renames, emptying.
//
// Plain functions over POSIX calls, any thread; they report failure by
// result and never throw.
#ifndef SENDWELL_SERVER_DISK_FOLDER_H_
#define SENDWELL_SERVER_DISK_FOLDER_H_

#include <string>
#include <vector>

namespace sendwell_server {

// Creates `dir` and missing parents, 0700. False with *error when it cannot
// or when something other than a folder is in the way.
bool MakePrivateFolder(const std::string& dir, std::string* error);

// Flushes a folder's entries (names renamed in or out) to the disk.
bool SyncFolder(const std::string& dir);

// Names in `dir` (not "." or ".."); false when it cannot be read.
bool ReadFolder(const std::string& dir, std::vector<std::string>* names);
// The same, empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& dir);

// Removes `path` with everything below it; a missing path is no failure.
bool RemoveTree(const std::string& path);

// Removes everything inside `dir` but the folder itself.
void EmptyFolder(const std::string& dir);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_DISK_FOLDER_H_
