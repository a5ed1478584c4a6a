// Packing through dzipS: round trips through our own extraction, appending
// in place, failures that leave the archive as it was, progress, records.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/dzip/command_records.h"
#include "platform/dzip/test_archives.h"
#include "tests/support/temp_dir.h"

namespace {

using dzip_test::Extract;
using dzip_test::ExtractOptions;
using dzip_test::List;
using dzip_test::Pack;
using dzip_test::PackOptions;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

class DzipTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  // A fresh, empty folder to extract into.
  std::string OutFolder() {
    const std::string folder = Path("out" + std::to_string(++out_count_));
    std::filesystem::create_directory(folder);
    return folder;
  }

  ScopedTempDir dir_;
  int out_count_ = 0;
};

// From the end record of an archive without comment.
size_t CentralDirectoryOffset(const std::string& archive) {
  const auto* p = reinterpret_cast<const unsigned char*>(archive.data() + archive.size() - 22 + 16);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<size_t>(p[3]) << 24);
}

struct RoundTripCase {
  const char* label;
  std::string content;
  const char* password;
  uint16_t expected_method;
};

TEST_F(DzipTest, PackedFilesComeBackByteForByte) {
  const RoundTripCase cases[] = {
      {"text", dzip_test::SampleText(300000), "", 8},
      {"text encrypted", dzip_test::SampleText(300000), "ZkqWmPdlaRoTuvXyb", 8},
      {"incompressible", dzip_test::RandomBytes(200000, 1), "", 0},
      {"incompressible encrypted", dzip_test::RandomBytes(200000, 2), "pw", 0},
      // Over the probe size: decided on the first megabyte.
      {"large incompressible", dzip_test::RandomBytes(3 << 20, 3), "pw", 0},
      {"large text", dzip_test::SampleText(3 << 20), "pw", 8},
      {"empty", "", "", 0},
      {"empty encrypted", "", "pw", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string input = Path("Report 1.doc");
    const std::string archive = Path(std::string(c.label) + ".zip");
    WriteFile(input, c.content);
    ASSERT_EQ(Pack(archive, input, {.password = c.password}), kDzipOk);

    EntryInfoBlock info;
    ASSERT_EQ(List(archive, 0, &info), kDzipOk);
    EXPECT_STREQ(info.name, "Report 1.doc");
    EXPECT_EQ(info.uncompressed_size, c.content.size());
    EXPECT_EQ(info.compression_method, c.expected_method);
    const bool encrypted = *c.password != '\0';
    EXPECT_EQ(info.encryption_method, encrypted ? 1 : 0);
    EXPECT_EQ((info.flags & kEntryInfoEncrypted) != 0, encrypted);
    // Never larger than the file: stored when deflate cannot shrink it.
    EXPECT_LE(info.compressed_size, c.content.size() + (encrypted ? 12 : 0));

    const std::string out = OutFolder();
    ASSERT_EQ(Extract(archive, "Report 1.doc", out, {.password = c.password}), kDzipOk);
    EXPECT_EQ(ReadFile(out + "/Report 1.doc"), c.content);
    EXPECT_EQ(dzip_test::TreeOf(out), std::vector<std::string>{"Report 1.doc"});
  }
}

TEST_F(DzipTest, EntryNameIsTheBareFileName) {
  std::filesystem::create_directories(Path("a/b"));
  WriteFile(Path("a/b/c.txt"), "c");
  WriteFile(Path("a/b/d\\e.txt"), "e");
  const std::string archive = Path("names.zip");
  ASSERT_EQ(Pack(archive, Path("a/b/c.txt")), kDzipOk);
  // A backslash separates folders for the callers too (password derivation).
  ASSERT_EQ(Pack(archive, Path("a/b/d\\e.txt")), kDzipOk);
  EXPECT_EQ(dzip_test::ListNames(archive), (std::vector<std::string>{"c.txt", "e.txt"}));
}

TEST_F(DzipTest, AppendingNeverRewritesWhatTheArchiveHolds) {
  const std::string archive = Path("outer.zip");
  const std::vector<std::string> contents = {dzip_test::SampleText(100000),
                                             dzip_test::RandomBytes(50000, 4), "third"};
  std::string previous;
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string input = Path(std::to_string(i) + ".z");
    WriteFile(input, contents[i]);
    ASSERT_EQ(Pack(archive, input, {.password = i == 1 ? "pw" : ""}), kDzipOk);
    const std::string now = ReadFile(archive);
    if (!previous.empty()) {
      // Everything before the old central directory is untouched.
      const size_t directory_offset = CentralDirectoryOffset(previous);
      ASSERT_GT(directory_offset, 0u);
      EXPECT_EQ(now.compare(0, directory_offset, previous, 0, directory_offset), 0);
    }
    previous = now;
  }
  EXPECT_EQ(dzip_test::ListNames(archive), (std::vector<std::string>{"0.z", "1.z", "2.z"}));
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string out = OutFolder();
    const std::string name = std::to_string(i) + ".z";
    ASSERT_EQ(Extract(archive, name, out, {.password = i == 1 ? "pw" : ""}), kDzipOk);
    EXPECT_EQ(ReadFile(out + "/" + name), contents[i]);
  }
}

TEST_F(DzipTest, FailedAddsLeaveTheArchiveAsItWas) {
  const std::string archive = Path("kept.zip");
  WriteFile(Path("first.txt"), dzip_test::SampleText(5000));
  ASSERT_EQ(Pack(archive, Path("first.txt")), kDzipOk);
  const std::string before = ReadFile(archive);

  // The same name again.
  EXPECT_EQ(Pack(archive, Path("first.txt")), kDzipEntryExists);
  EXPECT_EQ(ReadFile(archive), before);

  // A missing or unreadable input.
  EXPECT_EQ(Pack(archive, Path("missing.txt")), kDzipCannotReadInput);
  EXPECT_EQ(Pack(archive, dir_.path()), kDzipCannotReadInput);
  EXPECT_EQ(ReadFile(archive), before);

  // Not a plain file: refused at once, never waited on (a pipe with no writer).
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(Pack(archive, Path("pipe")), kDzipCannotReadInput);
  EXPECT_EQ(Pack(archive, "/dev/null"), kDzipCannotReadInput);
  EXPECT_EQ(ReadFile(archive), before);

  // Stopped by the callback half-way through a large file.
  WriteFile(Path("big.bin"), dzip_test::RandomBytes(4 << 20, 5));
  dzip_test::StatusLog stop_half;
  stop_half.stop_at = 50;
  EXPECT_EQ(Pack(archive, Path("big.bin"), {.minor = &stop_half}), kDzipAborted);
  EXPECT_EQ(ReadFile(archive), before);

  // The archive itself as input.
  EXPECT_EQ(Pack(archive, archive), kDzipBadItemSpec);
  EXPECT_EQ(ReadFile(archive), before);

  // Nothing is created when the first add fails.
  EXPECT_EQ(Pack(Path("new.zip"), Path("missing.txt")), kDzipCannotReadInput);
  EXPECT_EQ(Pack(Path("new2.zip"), Path("big.bin"), {.minor = &stop_half}), kDzipAborted);
  EXPECT_FALSE(PathExists(Path("new.zip")));
  EXPECT_FALSE(PathExists(Path("new2.zip")));
}

TEST_F(DzipTest, FullDiskLeavesTheArchiveAsItWas) {
  const std::string archive = Path("full.zip");
  WriteFile(Path("first.txt"), dzip_test::SampleText(5000));
  ASSERT_EQ(Pack(archive, Path("first.txt")), kDzipOk);
  const std::string before = ReadFile(archive);
  WriteFile(Path("big.bin"), dzip_test::RandomBytes(1 << 20, 6));

  // A child process whose file size limit the add runs into.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {before.size() + 100000, before.size() + 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(Pack(archive, Path("big.bin")));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kDzipCannotWriteOutput);
  EXPECT_EQ(ReadFile(archive), before);
}

TEST_F(DzipTest, AppendingToWhatIsNotAnArchiveIsRefused) {
  WriteFile(Path("in.txt"), "x");
  const std::pair<const char*, std::string> cases[] = {
      {"text", "this is not a zip archive"},
      {"truncated end record", std::string("PK\x05\x06", 4) + std::string(10, '\0')},
      // An end record pointing at a central directory that is not there.
      {"dangling directory", std::string(100, 'a') + std::string("PK\x05\x06", 4) +
                                 std::string(4, '\0') + std::string("\x01\x00\x01\x00", 4) +
                                 std::string("\x2e\x00\x00\x00", 4) +
                                 std::string("\x10\x00\x00\x00", 4) + std::string(2, '\0')},
  };
  for (const auto& [label, content] : cases) {
    SCOPED_TRACE(label);
    const std::string archive = Path("bad.zip");
    WriteFile(archive, content);
    EXPECT_EQ(Pack(archive, Path("in.txt")), kDzipArchiveCorrupt);
    EXPECT_EQ(ReadFile(archive), content);
  }
  EXPECT_EQ(Pack(Path("no/such/folder.zip"), Path("in.txt")), kDzipCannotOpenArchive);
}

TEST_F(DzipTest, ProgressRunsSmoothlyWhileTheFileIsRead) {
  WriteFile(Path("doc.txt"), dzip_test::SampleText(6 << 20));
  dzip_test::StatusLog major, minor;
  ASSERT_EQ(Pack(Path("p.zip"), Path("doc.txt"), {.major = &major, .minor = &minor}), kDzipOk);
  EXPECT_EQ(major.percents, (std::vector<int>{0, 100}));
  ASSERT_GE(minor.percents.size(), 20u);
  EXPECT_EQ(minor.percents.front(), 0);
  EXPECT_EQ(minor.percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(minor.percents.begin(), minor.percents.end()));
  EXPECT_EQ(minor.texts.front(), "doc.txt");
}

// One status call, as seen by the callback.
struct StatusCall {
  char reporter;  // 'M'ajor or 'm'inor
  int percent;
  std::thread::id thread;
};

struct StatusCalls {
  std::vector<StatusCall> calls;
  int stop_minor_at = 1000;
};

template <char kReporter>
int RecordStatus(const char*, int32_t percent, void* user) {
  auto* log = static_cast<StatusCalls*>(user);
  log->calls.push_back({kReporter, percent, std::this_thread::get_id()});
  return kReporter == 'm' && percent >= log->stop_minor_at ? 1 : 0;
}

int PackRecordingStatus(const std::string& archive, const std::string& path, StatusCalls* log) {
  return Pack(archive, path,
              {.password = "pw",
               .major_callback = RecordStatus<'M'>,
               .minor_callback = RecordStatus<'m'>,
               .callback_user = log});
}

TEST_F(DzipTest, CallbacksRunOnTheCallersThreadInOrderWhileWorkersDeflate) {
  const dzip_test::ScopedDeflateThreads threads(4);
  WriteFile(Path("doc.txt"), dzip_test::SampleText(6 << 20));
  StatusCalls log;
  ASSERT_EQ(PackRecordingStatus(Path("p.zip"), Path("doc.txt"), &log), kDzipOk);

  ASSERT_GE(log.calls.size(), 4u);
  for (const StatusCall& call : log.calls) EXPECT_EQ(call.thread, std::this_thread::get_id());
  EXPECT_EQ(log.calls.front().reporter, 'M');
  EXPECT_EQ(log.calls.front().percent, 0);
  EXPECT_EQ(log.calls.back().reporter, 'M');
  EXPECT_EQ(log.calls.back().percent, 100);
  std::vector<int> minor;
  for (size_t i = 1; i + 1 < log.calls.size(); ++i) {
    EXPECT_EQ(log.calls[i].reporter, 'm') << i;
    minor.push_back(log.calls[i].percent);
  }
  EXPECT_EQ(minor.front(), 0);
  EXPECT_EQ(minor.back(), 100);
  EXPECT_TRUE(std::adjacent_find(minor.begin(), minor.end(), std::greater_equal<int>()) ==
              minor.end());
}

TEST_F(DzipTest, CancellingMidEntryStopsTheWorkersAndKeepsTheArchive) {
  const dzip_test::ScopedDeflateThreads threads(4);
  const std::string archive = Path("kept.zip");
  WriteFile(Path("first.txt"), dzip_test::SampleText(5000));
  ASSERT_EQ(Pack(archive, Path("first.txt")), kDzipOk);
  const std::string before = ReadFile(archive);
  // Text, so that the whole entry is deflated (not stored after the probe).
  WriteFile(Path("long.txt"), dzip_test::SampleText(4 << 20));

  for (int stop_at : {0, 1, 30, 99}) {
    SCOPED_TRACE(stop_at);
    StatusCalls log;
    log.stop_minor_at = stop_at;
    EXPECT_EQ(PackRecordingStatus(archive, Path("long.txt"), &log), kDzipAborted);
    EXPECT_EQ(ReadFile(archive), before);
    // Nothing is reported after the callback asked to stop.
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.back().reporter, 'm');
    EXPECT_GE(log.calls.back().percent, stop_at);
    EXPECT_EQ(std::count_if(log.calls.begin(), log.calls.end(),
                            [&](const StatusCall& c) { return c.percent >= stop_at; }),
              stop_at == 0 ? 2 : 1);  // the major 0 comes first
    for (const StatusCall& call : log.calls) EXPECT_EQ(call.thread, std::this_thread::get_id());
  }
  StatusCalls log;
  log.stop_minor_at = 30;
  EXPECT_EQ(PackRecordingStatus(Path("new.zip"), Path("long.txt"), &log), kDzipAborted);
  EXPECT_FALSE(PathExists(Path("new.zip")));
}

TEST_F(DzipTest, SizesAroundDeflateBlocksComeBackByteForByte) {
  const size_t block = 128u << 10;  // the deflater's block
  const size_t sizes[] = {block - 1, block, block + 1, 8 * block, 8 * block + 1, 8 * block + 4095};
  const dzip_test::ScopedDeflateThreads threads(3);
  for (size_t size : sizes) {
    for (const char* password : {"", "pw"}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, password '" + password + "'");
      std::string content = dzip_test::SampleText(size / 2);
      content += dzip_test::RandomBytes(size - content.size(), static_cast<unsigned>(size));
      const std::string input = Path("doc.bin");
      const std::string archive = Path(std::to_string(size) + password + ".zip");
      WriteFile(input, content);
      ASSERT_EQ(Pack(archive, input, {.password = password}), kDzipOk);
      EntryInfoBlock info;
      ASSERT_EQ(List(archive, 0, &info), kDzipOk);
      EXPECT_EQ(info.compression_method, 8);
      const std::string out = OutFolder();
      ASSERT_EQ(Extract(archive, "doc.bin", out, {.password = password}), kDzipOk);
      EXPECT_TRUE(ReadFile(out + "/doc.bin") == content);
    }
  }
}

TEST_F(DzipTest, TheArchiveDoesNotDependOnTheThreadCount) {
  WriteFile(Path("doc.txt"), dzip_test::SampleText(3 << 20));
  std::string first;
  for (int count : {1, 2, 5}) {
    SCOPED_TRACE(count);
    const dzip_test::ScopedDeflateThreads threads(count);
    const std::string archive = Path(std::to_string(count) + ".zip");
    ASSERT_EQ(Pack(archive, Path("doc.txt")), kDzipOk);
    if (first.empty()) {
      first = ReadFile(archive);
    } else {
      EXPECT_TRUE(ReadFile(archive) == first);
    }
  }
}

TEST_F(DzipTest, MalformedRecordsAreRefused) {
  WriteFile(Path("in.txt"), "x");
  const std::string archive = Path("r.zip");
  const std::string spec = "\"" + Path("in.txt") + "\"";
  auto good = [&] {
    ZipCommandRecord r{};
    r.record_size = kZipCommandRecordSize;
    r.operation = kZipOperationAdd;
    r.archive_path = archive.c_str();
    r.item_spec = spec.c_str();
    r.compression_level = 9;
    return r;
  };
  struct Case {
    const char* label;
    void (*spoil)(ZipCommandRecord*);
    int expected;
  } cases[] = {
      {"32-bit size", [](ZipCommandRecord* r) { r->record_size = 252 + 1; }, kDzipBadRecord},
      {"no archive", [](ZipCommandRecord* r) { r->archive_path = nullptr; }, kDzipBadRecord},
      {"level 10", [](ZipCommandRecord* r) { r->compression_level = 10; }, kDzipBadRecord},
      {"encrypt, no password", [](ZipCommandRecord* r) { r->encrypt = 1; }, kDzipBadRecord},
      {"operation 5", [](ZipCommandRecord* r) { r->operation = 5; }, kDzipUnknownOperation},
      {"no item", [](ZipCommandRecord* r) { r->item_spec = nullptr; }, kDzipBadItemSpec},
      {"empty item", [](ZipCommandRecord* r) { r->item_spec = "\"\""; }, kDzipBadItemSpec},
      {"folder item", [](ZipCommandRecord* r) { r->item_spec = "\"/tmp/\""; }, kDzipBadItemSpec},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ZipCommandRecord r = good();
    c.spoil(&r);
    EXPECT_EQ(dzipS(&r), c.expected);
    EXPECT_FALSE(PathExists(archive));
  }
  EXPECT_EQ(dzipS(nullptr), kDzipBadRecord);
  ZipCommandRecord r = good();
  EXPECT_EQ(dzipS(&r), kDzipOk);

  UnzipCommandRecord u{};
  u.record_size = kUnzipCommandRecordSize - 1;
  u.operation = kUnzipOperationGetEntryInfo;
  u.archive_path = archive.c_str();
  EntryInfoBlock info;
  u.entry_info = &info;
  EXPECT_EQ(dunzipS(&u), kDzipBadRecord);
  u.record_size = kUnzipCommandRecordSize;
  u.entry_info = nullptr;
  EXPECT_EQ(dunzipS(&u), kDzipBadRecord);
  u.entry_info = &info;
  u.operation = 9;
  EXPECT_EQ(dunzipS(&u), kDzipUnknownOperation);
  EXPECT_EQ(dunzipS(nullptr), kDzipBadRecord);
}

}  // namespace
