// Test main shared by every unit and scenario test binary.
//
// Each test process gets a private TMPDIR and registry file before any test
// runs, so tests that load the module or register it can run in parallel
// without emptying each other's workspace. The folder is removed at exit
// unless SENDWELL_KEEP_TEST_DIRS is set.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

std::string g_root;

void RemoveRoot() {
  if (!g_root.empty() && getenv("SENDWELL_KEEP_TEST_DIRS") == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sendwell-test.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    perror("mkdtemp");
    return 2;
  }
  g_root = pattern;
  std::filesystem::create_directory(g_root + "/tmp");
  setenv("TMPDIR", (g_root + "/tmp").c_str(), 1);
  setenv("SENDWELL_REGISTRY", (g_root + "/registry").c_str(), 1);
  // Whatever an installed package registered for the machine stays out.
  setenv("SENDWELL_MACHINE_REGISTRY", (g_root + "/machine-registry").c_str(), 1);
  setenv("HOME", (g_root + "/home").c_str(), 1);
  std::filesystem::create_directory(g_root + "/home");
  atexit(RemoveRoot);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
