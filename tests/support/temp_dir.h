// Temporary folders for tests.
//
// ScopedTempDir makes a fresh folder under the process's TMPDIR and removes
// it with everything inside when it goes out of scope. The test main gives
// every test process its own TMPDIR and registry file (see test_main.cc), so
// tests that load the module never share a workspace.
#ifndef SENDWELL_TESTS_SUPPORT_TEMP_DIR_H_
#define SENDWELL_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>

namespace testing_support {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The folder, without a trailing slash.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes `content` to `path`, replacing it; aborts the test on failure.
void WriteFile(const std::string& path, const std::string& content);
// Whole content of `path`, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
// The permission bits of `path` itself (a link is not followed); 0 when absent.
unsigned ModeOf(const std::string& path);

// The build folder (for the module and helper binaries): as CTest sets it,
// else the nearest configured folder above the running test.
std::string BuildDir();

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_TEMP_DIR_H_
