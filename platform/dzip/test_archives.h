// Helpers for the compression-library tests: calling the two entries with
// filled records, making test data, and running the peer tools (Info-ZIP,
// 7-Zip, Python's zipfile) that make or check archives.
#ifndef SENDWELL_PLATFORM_DZIP_TEST_ARCHIVES_H_
#define SENDWELL_PLATFORM_DZIP_TEST_ARCHIVES_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dzip/command_records.h"
#include "tests/support/shell_command.h"

namespace dzip_test {

// Records a callback's calls; `stop_at` makes it return 1 from that percent on.
struct StatusLog {
  std::vector<int> percents;
  std::vector<std::string> texts;
  int stop_at = 1000;
};
int LogStatus(const char* text, int32_t percent, void* user);

struct PackOptions {
  std::string password = "";  // empty: not encrypted
  int level = 9;
  StatusLog* major = nullptr;
  StatusLog* minor = nullptr;
  // Callbacks of the test's own instead of LogStatus, with their data.
  DzipStatusCallback major_callback = nullptr;
  DzipStatusCallback minor_callback = nullptr;
  void* callback_user = nullptr;
};

// dzipS, adding `"path"` to `archive`.
int Pack(const std::string& archive, const std::string& path, const PackOptions& options = {});

struct ExtractOptions {
  std::string password = "";  // empty: decryption off
  uint16_t sub_options = 0;
  StatusLog* major = nullptr;
  StatusLog* minor = nullptr;
};

// dunzipS extraction of the entries named `name` (quoted) into `folder`.
int Extract(const std::string& archive, const std::string& name, const std::string& folder,
            const ExtractOptions& options = {});

// dunzipS listing of entry `index`.
int List(const std::string& archive, int index, EntryInfoBlock* block);

// Names of all entries, listed one by one until the listing fails.
std::vector<std::string> ListNames(const std::string& archive);

// Sets SENDWELL_DZIP_THREADS for its lifetime, then puts back what was there.
class ScopedDeflateThreads {
 public:
  explicit ScopedDeflateThreads(int threads);
  ~ScopedDeflateThreads();
  ScopedDeflateThreads(const ScopedDeflateThreads&) = delete;
  ScopedDeflateThreads& operator=(const ScopedDeflateThreads&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

std::string RandomBytes(size_t size, unsigned seed);
std::string SampleText(size_t size);

// Shell commands, from the tests' support.
using testing_support::HaveTool;
using testing_support::Quote;
using testing_support::RunCommand;

// Every path under `folder`, relative to it, sorted.
std::vector<std::string> TreeOf(const std::string& folder);

}  // namespace dzip_test

#endif  // SENDWELL_PLATFORM_DZIP_TEST_ARCHIVES_H_
