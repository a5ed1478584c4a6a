// The user's Desktop folder and the process's current directory.
#ifndef SENDWELL_PLATFORM_SHELL_DESKTOP_FOLDER_H_
#define SENDWELL_PLATFORM_SHELL_DESKTOP_FOLDER_H_

#include <string>

// The XDG desktop directory: XDG_DESKTOP_DIR of user-dirs.dirs (in
// $XDG_CONFIG_HOME or ~/.config), else ~/Desktop. No trailing slash.
std::string DesktopFolder();

// "" when the current directory cannot be read.
std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

#endif  // SENDWELL_PLATFORM_SHELL_DESKTOP_FOLDER_H_
