#include "platform/shell/desktop_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

std::string Home() {
  const char* home = getenv("HOME");
  return home ? home : "";
}

}  // namespace

std::string DesktopFolder() {
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string file =
      (config && *config ? std::string(config) : Home() + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // XDG_DESKTOP_DIR="$HOME/Desktop"
    const std::string key = "XDG_DESKTOP_DIR=\"";
    if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0) value = Home() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return Home() + "/Desktop";
}

std::string CurrentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

bool SetCurrentDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }
