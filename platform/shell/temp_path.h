// The user's temporary directory and the private folders made in it.
//
// The temporary directory is $TMPDIR when set, otherwise /tmp/sendwell-<uid>,
// a folder only that user can enter. Folders the system keeps there
// (the workspace, the inner-archive folder) are made with
// CreatePrivateDirectory, which refuses anything another local user could
// have prepared: a symlink, a non-folder, or a folder owned by someone else.
#ifndef SENDWELL_PLATFORM_SHELL_TEMP_PATH_H_
#define SENDWELL_PLATFORM_SHELL_TEMP_PATH_H_

#include <string>

// Ends in '/'; "" when no safe temporary directory can be had.
std::string GetTempPath();

// Creates `path` with mode 0700, or accepts an existing folder of the
// current user (tightening its mode to 0700). False when `path` is a
// symlink, not a folder, owned by another user, or cannot be made.
bool CreatePrivateDirectory(const std::string& path);

#endif  // SENDWELL_PLATFORM_SHELL_TEMP_PATH_H_
