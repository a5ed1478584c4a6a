// A small world for the installer's tests: a home, a PATH, a system root
// and a bridge executable, all inside a temporary folder.
#ifndef SENDWELL_BRIDGE_INSTALL_WORLD_FOR_TEST_H_
#define SENDWELL_BRIDGE_INSTALL_WORLD_FOR_TEST_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "bridge/browser_install.h"
#include "tests/support/temp_dir.h"

// Sets an environment variable (null: unsets it) until it goes out of scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(had_ ? old_.c_str() : nullptr); }
  void Set(const char* value) {
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

class InstallWorld {
 public:
  InstallWorld() {
    env.home = dir.path() + "/home";
    env.configHome = env.home + "/.config";
    env.path = dir.path() + "/bin:" + dir.path() + "/root/snap/bin";
    env.systemRoot = dir.path() + "/root";
    env.bridgePath = dir.path() + "/opt/sendwell-bridge";
    Executable(env.bridgePath);
  }
  // An executable file at `path`, folders made as needed.
  static void Executable(const std::string& path) {
    Folder(std::filesystem::path(path).parent_path().string());
    testing_support::WriteFile(path, "#!/bin/sh\n");
    chmod(path.c_str(), 0755);
  }
  static void Folder(const std::string& path) { std::filesystem::create_directories(path); }
  // A browser executable on PATH.
  void Browser(const std::string& name) const { Executable(dir.path() + "/bin/" + name); }
  BrowserInfo Known(const std::string& name) const {
    for (const BrowserInfo& b : KnownBrowsers(env)) {
      if (b.name == name) return b;
    }
    ADD_FAILURE() << "no browser " << name;
    return {};
  }

  testing_support::ScopedTempDir dir;
  InstallEnvironment env;
};

#endif  // SENDWELL_BRIDGE_INSTALL_WORLD_FOR_TEST_H_
