#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shell/file_system.h"
#include "platform/shell/temp_path.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ModeOf;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

TEST(TempPathTest, UsesTmpdirAndEndsInASlash) {
  ScopedTempDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  EXPECT_EQ(GetTempPath(), dir.path() + "/");
  setenv("TMPDIR", (dir.path() + "/").c_str(), 1);
  EXPECT_EQ(GetTempPath(), dir.path() + "/");
}

TEST(TempPathTest, PrivateDirectoryIsCreatedOrTightenedButNeverALink) {
  ScopedTempDir dir;
  std::string fresh = dir.path() + "/fresh/";
  ASSERT_TRUE(CreatePrivateDirectory(fresh));
  EXPECT_EQ(ModeOf(dir.path() + "/fresh"), 0700u);

  std::string loose = dir.path() + "/loose";
  ASSERT_EQ(mkdir(loose.c_str(), 0777), 0);
  chmod(loose.c_str(), 0777);
  ASSERT_TRUE(CreatePrivateDirectory(loose));
  EXPECT_EQ(ModeOf(loose), 0700u);

  std::string target = dir.path() + "/elsewhere";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(CreatePrivateDirectory(link));
  EXPECT_EQ(ModeOf(target), 0755u);  // the link's target is not touched

  std::string file = dir.path() + "/file";
  WriteFile(file, "x");
  EXPECT_FALSE(CreatePrivateDirectory(file));
  EXPECT_FALSE(CreatePrivateDirectory(dir.path() + "/missing/parent"));
}

TEST(TempPathTest, PrivateDirectoryOwnedBySomeoneElseIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  ScopedTempDir dir;
  std::string foreign = dir.path() + "/foreign";
  ASSERT_EQ(mkdir(foreign.c_str(), 0777), 0);
  ASSERT_EQ(chown(foreign.c_str(), 12345, 12345), 0);
  EXPECT_FALSE(CreatePrivateDirectory(foreign));
}

TEST(FileSystemTest, DeleteRemovesFilesAndLinksButNotFolders) {
  ScopedTempDir dir;
  std::string file = dir.path() + "/ro";
  WriteFile(file, "data");
  chmod(file.c_str(), 0400);
  std::string folder = dir.path() + "/sub";
  mkdir(folder.c_str(), 0700);
  std::string keep = dir.path() + "/keep";
  WriteFile(keep, "k");
  std::string link = dir.path() + "/link";
  symlink(keep.c_str(), link.c_str());

  EXPECT_EQ(ListFolder(dir.path()).size(), 4u);
  EXPECT_TRUE(SetFileAttributesNormal(file));
  EXPECT_EQ(ModeOf(file) & 0200, 0200u);
  EXPECT_FALSE(SetFileAttributesNormal(link));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_TRUE(DeleteFile(link));
  EXPECT_FALSE(DeleteFile(folder));
  EXPECT_TRUE(FindFile(keep).has_value());
  EXPECT_TRUE(FindFile(folder)->isDirectory);
  EXPECT_EQ(FindFile(keep)->size, 1u);
  EXPECT_FALSE(FindFile(file).has_value());
  EXPECT_TRUE(ListFolder(dir.path() + "/nothing").empty());
}

}  // namespace
