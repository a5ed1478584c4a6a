#include "platform/shell/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shell/file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ModeOf;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

TEST(PrivateFileTest, IsMadeNewWithItsContentForTheUserOnly) {
  ScopedTempDir dir;
  std::string path = dir.path() + "/command";
  ASSERT_EQ(CreatePrivateFile(path, "line 1\nline 2\n"), NewFile::kCreated);
  EXPECT_EQ(ReadFile(path), "line 1\nline 2\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_EQ(CreatePrivateFile(dir.path() + "/empty"), NewFile::kCreated);
  EXPECT_EQ(FindFile(dir.path() + "/empty")->size, 0u);
}

TEST(PrivateFileTest, WhatStandsAtTheNameIsNeverOpened) {
  ScopedTempDir dir;
  std::string file = dir.path() + "/file";
  WriteFile(file, "theirs");
  EXPECT_EQ(CreatePrivateFile(file, "ours"), NewFile::kTaken);
  EXPECT_EQ(ReadFile(file), "theirs");

  // A link prepared by someone else, pointing where nothing is yet: the file
  // must not appear at its target.
  std::string target = dir.path() + "/target";
  std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(CreatePrivateFile(link, "ours"), NewFile::kTaken);
  EXPECT_FALSE(PathExists(target));

  EXPECT_EQ(CreatePrivateFile(dir.path() + "/missing/file"), NewFile::kFailed);
}

TEST(PrivateFileTest, ReservationTakesTheFirstFreeNameAndStopsWhereMoreWouldFail) {
  struct Case {
    const char* what;
    int taken;  // name(0) .. name(taken - 1) already exist
    int tries;
    std::string stem;  // appended to the folder
    int expected;      // index of the name reserved, -1 for none
    int asked;         // names asked for
  };
  const std::string tooLong(kMaxPath, 'n');
  const Case cases[] = {
      {"first is free", 0, 5, "/a", 0, 1},           {"two taken", 2, 5, "/a", 2, 3},
      {"every name taken", 5, 5, "/a", -1, 5},       {"no folder", 0, 5, "/missing/a", -1, 1},
      {"name too long", 0, 5, "/" + tooLong, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    auto name = [&](int n) { return dir.path() + c.stem + std::to_string(n); };
    for (int n = 0; n < c.taken; ++n) WriteFile(name(n), "held");
    int asked = 0;
    std::string reserved = ReservePrivateFile(c.tries, [&](int n) {
      ++asked;
      return name(n);
    });
    EXPECT_EQ(reserved, c.expected < 0 ? "" : name(c.expected));
    EXPECT_EQ(asked, c.asked);
    if (c.expected >= 0) {
      EXPECT_EQ(ReadFile(reserved), "");
    }
    for (int n = 0; n < c.taken; ++n) EXPECT_EQ(ReadFile(name(n)), "held");
  }
}

TEST(FreeBytesTest, KnownForAFolderAndNotForAMissingPath) {
  ScopedTempDir dir;
  EXPECT_TRUE(FreeBytes(dir.path()).has_value());
  EXPECT_FALSE(FreeBytes(dir.path() + "/missing").has_value());
}

}  // namespace
