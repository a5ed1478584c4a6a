// Files and archives over 4 GiB. Slow (several GiB written): runs only with
// SENDWELL_SLOW_TESTS=1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/dzip/command_records.h"
#include "platform/dzip/test_archives.h"
#include "tests/support/temp_dir.h"

namespace {

using dzip_test::Extract;
using dzip_test::List;
using dzip_test::Pack;
using dzip_test::Quote;
using dzip_test::RunCommand;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

// 4 GiB is 4294967296 bytes, so this size of 4294979641 is past the 32-bit limit of 4294967295 and
// forces zip64 sizes.
constexpr uint64_t kBigSize = (4ull << 30) + 12345;

// Size and CRC of a file, read in pieces.
std::pair<uint64_t, uint32_t> SizeAndCrc(const std::string& path) {
  // If the open fails, read fails at once, and the result is size 0 with zlib's starting CRC.
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<unsigned char> buf(1 << 20);
  uint64_t size = 0;
  uLong crc = crc32(0, nullptr, 0);
  for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;) {
    crc = crc32(crc, buf.data(), static_cast<uInt>(n));
    size += static_cast<uint64_t>(n);
  }
  close(fd);
  return {size, static_cast<uint32_t>(crc)};
}

class Zip64Test : public testing::Test {
 protected:
  void SetUp() override {
    const char* slow = getenv("SENDWELL_SLOW_TESTS");
    // Only the exact value 1 enables these tests; any other value skips them.
    if (slow == nullptr || std::string(slow) != "1") {
      GTEST_SKIP() << "set SENDWELL_SLOW_TESTS=1 to pack and unpack over 4 GiB";
    }
    // A sparse file: its zeros cost no disk until an archive stores them.
    big_ = dir_.path() + "/big.img";
    int fd = open(big_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Writing three bytes at kBigSize - 3 sets the length to exactly kBigSize with a non-zero
    // tail; everything before it is an unwritten hole.
    ASSERT_EQ(pwrite(fd, "end", 3, kBigSize - 3), 3);
    close(fd);
    WriteFile(dir_.path() + "/after.txt", "written after the big entry");
  }

  void ExpectBigEntryComesBack(const std::string& archive, const std::string& password) {
    EntryInfoBlock info;
    ASSERT_EQ(List(archive, 0, &info), kDzipOk);
    EXPECT_STREQ(info.name, "big.img");
    EXPECT_EQ(info.uncompressed_size, kBigSize);
    std::string output;
    // A separate reader, Info-ZIP unzip, must accept the archive too, with -P only when a password
    // is given.
    EXPECT_EQ(
        RunCommand("unzip -tq " + (password.empty() ? "" : "-P " + password + " ") + Quote(archive),
                   &output),
        0)
        << output;
    const std::string out = dir_.path() + "/out";
    std::filesystem::create_directory(out);
    ASSERT_EQ(Extract(archive, "big.img", out, {.password = password}), kDzipOk);
    EXPECT_EQ(SizeAndCrc(out + "/big.img"), SizeAndCrc(big_));
    // The extracted copy is deleted before the next extraction, so two multi-GiB files never sit
    // in the temp dir at once.
    std::filesystem::remove(out + "/big.img");
    // Checks that the entry after the big one is still found and read back intact.
    ASSERT_EQ(Extract(archive, "after.txt", out, {.password = password}), kDzipOk);
    EXPECT_EQ(ReadFile(out + "/after.txt"), "written after the big entry");
  }

  ScopedTempDir dir_;
  std::string big_;
};

TEST_F(Zip64Test, DeflatedEncryptedEntryOver4GiB) {
  const std::string archive = dir_.path() + "/deflated.zip";
  // Two Pack calls put both files into the same archive, the second one appending.
  ASSERT_EQ(Pack(archive, big_, {.password = "pw"}), kDzipOk);
  ASSERT_EQ(Pack(archive, dir_.path() + "/after.txt", {.password = "pw"}), kDzipOk);
  ExpectBigEntryComesBack(archive, "pw");
}

TEST_F(Zip64Test, StoredEntryPushesLaterOffsetsPast4GiB) {
  const std::string archive = dir_.path() + "/stored.zip";
  // Level 0 stores the data, so the archive grows past kBigSize and after.txt's headers sit beyond
  // 4 GiB, unlike the deflated case where the zeros shrink.
  ASSERT_EQ(Pack(archive, big_, {.level = 0}), kDzipOk);
  ASSERT_EQ(Pack(archive, dir_.path() + "/after.txt"), kDzipOk);
  EXPECT_GT(std::filesystem::file_size(archive), kBigSize);
  ExpectBigEntryComesBack(archive, "");
  std::string output;
  EXPECT_EQ(RunCommand("7z t -bd " + Quote(archive), &output), 0) << output;
}

}  // namespace
