/*
 * Drives dzipS and dunzipS with zeroed, hand-filled command records, and makes deterministic test
 * data. Pack and Extract quote the path or name into item_spec and send status reports to a
 * StatusLog through LogStatus. List and ListNames read entry information one index at a time.
 */
#include "platform/dzip/test_archives.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tests/support/temp_dir.h"

namespace dzip_test {

int LogStatus(const char* text, int32_t percent, void* user) {
  auto* log = static_cast<StatusLog*>(user);
  log->percents.push_back(percent);
  log->texts.push_back(text);
  // Asks to stop from stop_at on. With the default of 1000, a percent in 0..100 never stops the
  // operation.
  return percent >= log->stop_at ? 1 : 0;
}

ScopedDeflateThreads::ScopedDeflateThreads(int threads) {
  // The old value is copied into old_ because the pointer from getenv may not survive the setenv
  // below.
  if (const char* old = getenv("SENDWELL_DZIP_THREADS")) {
    had_ = true;
    old_ = old;
  }
  setenv("SENDWELL_DZIP_THREADS", std::to_string(threads).c_str(), 1);
}

ScopedDeflateThreads::~ScopedDeflateThreads() {
  if (had_) {
    setenv("SENDWELL_DZIP_THREADS", old_.c_str(), 1);
  } else {
    unsetenv("SENDWELL_DZIP_THREADS");
  }
}

int Pack(const std::string& archive, const std::string& path, const PackOptions& options) {
  const std::string spec = "\"" + path + "\"";
  ZipCommandRecord record{};
  record.record_size = kZipCommandRecordSize;
  record.operation = kZipOperationAdd;
  record.archive_path = archive.c_str();
  record.item_spec = spec.c_str();
  record.compression_level = options.level;
  record.option_44 = 1;
  record.store_bare_names = 1;
  record.option_124 = 1;
  // An empty password turns encryption off and passes a null password instead of an empty string.
  record.encrypt = options.password.empty() ? 0 : 1;
  record.password = options.password.empty() ? nullptr : options.password.c_str();
  if (options.major) {
    record.major_status = LogStatus;
    record.major_status_user = options.major;
  }
  if (options.minor) {
    record.minor_status = LogStatus;
    record.minor_status_user = options.minor;
  }
  // These come after the StatusLog settings, so a test's own callback wins when both are given for
  // the same channel.
  if (options.major_callback) {
    record.major_status = options.major_callback;
    record.major_status_user = options.callback_user;
  }
  if (options.minor_callback) {
    record.minor_status = options.minor_callback;
    record.minor_status_user = options.callback_user;
  }
  return dzipS(&record);
}

int Extract(const std::string& archive, const std::string& name, const std::string& folder,
            const ExtractOptions& options) {
  const std::string spec = "\"" + name + "\"";
  UnzipCommandRecord record{};
  record.record_size = kUnzipCommandRecordSize;
  record.operation = kUnzipOperationExtract;
  record.archive_path = archive.c_str();
  record.item_spec = spec.c_str();
  record.entry_index = -1;
  record.destination = folder.c_str();
  record.option_36 = 1;
  record.decrypt = options.password.empty() ? 0 : 1;
  record.password = options.password.empty() ? nullptr : options.password.c_str();
  record.sub_options = options.sub_options;
  if (options.major) {
    record.major_status = LogStatus;
    record.major_status_user = options.major;
  }
  if (options.minor) {
    record.minor_status = LogStatus;
    record.minor_status_user = options.minor;
  }
  return dunzipS(&record);
}

int List(const std::string& archive, int index, EntryInfoBlock* block) {
  UnzipCommandRecord record{};
  record.record_size = kUnzipCommandRecordSize;
  record.operation = kUnzipOperationGetEntryInfo;
  record.archive_path = archive.c_str();
  record.entry_info = block;
  record.entry_index = index;
  // Listing always runs with decryption on and the same fixed password, whatever the archive was
  // packed with.
  record.decrypt = 1;
  record.password = "Q470635Q";
  return dunzipS(&record);
}

std::vector<std::string> ListNames(const std::string& archive) {
  std::vector<std::string> names;
  EntryInfoBlock block;
  // names.size() is the next index, and the block is reused. With three entries, the calls for 0,
  // 1 and 2 succeed and the fourth ends the loop, so any failure cuts the list short.
  while (List(archive, static_cast<int>(names.size()), &block) == kDzipOk) {
    names.push_back(block.name);
  }
  return names;
}

std::string RandomBytes(size_t size, unsigned seed) {
  // Seeded, so the same size and seed always give the same bytes.
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

std::string SampleText(size_t size) {
  static const char* const words[] = {"invoice ", "account ", "folder ", "upload ",   "statement ",
                                      "2024 ",    "total ",   "due\n",   "Kelmarsh ", "copy "};
  // The fixed seed gives the same text on every call; resize trims the last word to exactly size
  // bytes.
  std::mt19937 gen(7);
  std::string s;
  while (s.size() < size) s += words[gen() % 10];
  s.resize(size);
  return s;
}

std::vector<std::string> TreeOf(const std::string& folder) {
  std::vector<std::string> paths;
  // Directories are listed as well as files. The iterator throws if folder cannot be opened, and
  // sorting makes the result independent of directory order.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    paths.push_back(std::filesystem::relative(e.path(), folder).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace dzip_test
