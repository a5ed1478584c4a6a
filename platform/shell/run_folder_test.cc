#include "platform/shell/run_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/shell/file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ModeOf;
using testing_support::PathExists;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

TEST(RunFolderTest, EachRunHasAPrivateFolderOfItsOwn) {
  ScopedTempDir dir;
  std::string prefix = dir.path() + "/run.";
  PrivateRunFolder first(prefix);
  PrivateRunFolder second(prefix);
  ASSERT_TRUE(first.made());
  ASSERT_TRUE(second.made());
  EXPECT_NE(first.path(), second.path());
  EXPECT_EQ(first.path().compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(first.path().back(), '/');
  EXPECT_EQ(ModeOf(first.path()), 0700u);

  PrivateRunFolder nowhere(dir.path() + "/missing/run.");
  EXPECT_FALSE(nowhere.made());
  EXPECT_EQ(nowhere.path(), "");
}

TEST(RunFolderTest, GoesWithItsFilesButNeverThroughALink) {
  ScopedTempDir dir;
  std::string keep = dir.path() + "/keep";
  WriteFile(keep, "k");
  std::string folder;
  {
    PrivateRunFolder run(dir.path() + "/run.");
    ASSERT_TRUE(run.made());
    folder = run.path();
    WriteFile(folder + "0.z", "inner");
    ASSERT_EQ(symlink(keep.c_str(), (folder + "link").c_str()), 0);
  }
  EXPECT_FALSE(PathExists(folder));
  EXPECT_TRUE(PathExists(keep));  // the link went, not its target
}

TEST(RunFolderTest, RemovalLeavesWhatIsNotAPlainFile) {
  ScopedTempDir dir;
  std::string folder;
  {
    PrivateRunFolder run(dir.path() + "/run.");
    folder = run.path();
    ASSERT_EQ(mkdir((folder + "sub").c_str(), 0700), 0);
    WriteFile(folder + "file", "f");
  }
  EXPECT_TRUE(PathExists(folder + "sub"));
  EXPECT_FALSE(PathExists(folder + "file"));

  // A link standing where a folder is removed is not entered.
  std::string elsewhere = dir.path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  WriteFile(elsewhere + "/doc", "d");
  std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
  RemoveFolderAndFiles(link + "/");
  EXPECT_TRUE(PathExists(elsewhere + "/doc"));
  EXPECT_TRUE(PathExists(link));
}

}  // namespace
