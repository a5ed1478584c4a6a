#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

TEST(RegistryTreeTest, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
  RegistryTree tree;
  ASSERT_TRUE(tree.SetText("HKEY_CLASSES_ROOT\\CLSID\\{AB}\\InprocServer32", "", "/m.ocx"));
  ASSERT_TRUE(tree.SetNumber("HKEY_CLASSES_ROOT\\CLSID\\{AB}\\MiscStatus", "1", 0x20191));
  EXPECT_TRUE(tree.KeyExists("hkey_classes_root\\clsid\\{ab}"));
  EXPECT_FALSE(tree.KeyExists("HKEY_CLASSES_ROOT\\CLSID\\{A}"));
  const RegistryValue* v = tree.FindValue("HKEY_CLASSES_ROOT\\clsid\\{ab}\\inprocserver32", "");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->text, "/m.ocx");
  EXPECT_EQ(tree.Subkeys("HKEY_CLASSES_ROOT\\CLSID\\{AB}"),
            (std::vector<std::string>{"InprocServer32", "MiscStatus"}));

  RegistryTree copy;
  ASSERT_TRUE(copy.Parse(tree.Serialize()));
  EXPECT_EQ(copy.Serialize(), tree.Serialize());
  EXPECT_EQ(copy.FindValue("HKEY_CLASSES_ROOT\\CLSID\\{AB}\\MiscStatus", "1")->number, 0x20191u);
}

TEST(RegistryTreeTest, DeleteTreeRemovesOnlyThatBranch) {
  RegistryTree tree;
  tree.CreateKey("R\\abc\\x");
  tree.CreateKey("R\\abc d");
  tree.CreateKey("R\\abc2");
  EXPECT_TRUE(tree.DeleteTree("R\\ABC"));
  EXPECT_FALSE(tree.KeyExists("R\\abc"));
  EXPECT_TRUE(tree.KeyExists("R\\abc d"));
  EXPECT_TRUE(tree.KeyExists("R\\abc2"));
  EXPECT_FALSE(tree.DeleteTree("R\\abc"));
}

TEST(RegistryTreeTest, TextsWithQuotesBackslashesAndLineBreaksSurvive) {
  RegistryTree tree;
  std::string odd = "a \"quoted\" C:\\path\nnext\r\\";
  tree.SetText("K", "name \"x\"", odd);
  RegistryTree copy;
  ASSERT_TRUE(copy.Parse(tree.Serialize()));
  EXPECT_EQ(copy.FindValue("K", "name \"x\"")->text, odd);
}

TEST(RegistryTreeTest, RejectsInvalidKeyPaths) {
  RegistryTree tree;
  for (const char* bad : {"", "\\a", "a\\", "a\\\\b", "a\nb", "a]b"}) {
    EXPECT_FALSE(tree.CreateKey(bad)) << bad;
  }
}

TEST(RegistryStoreTest, CorruptStoreIsAnErrorAndIsLeftAlone) {
  ScopedTempDir dir;
  std::string path = dir.path() + "/reg";
  for (const char* garbage :
       {"not a registry\n", "SENDWELL-REGISTRY 1\n\"x\"=\"y\"\n",
        "SENDWELL-REGISTRY 1\n[K]\n\"x\"=\"unterminated\n", "SENDWELL-REGISTRY 1\n[K]"}) {
    WriteFile(path, garbage);
    RegistryStore store(path);
    RegistryTree tree;
    EXPECT_EQ(store.Read(&tree), ERROR_BADDB) << garbage;
    EXPECT_EQ(store.Update([](RegistryTree& t) { return t.CreateKey("K"); }), ERROR_BADDB);
    EXPECT_EQ(ReadFile(path), garbage);
  }
}

TEST(RegistryStoreTest, StoreIsPrivateAndAbandonedChangesWriteNothing) {
  ScopedTempDir dir;
  std::string path = dir.path() + "/deep/er/reg";
  RegistryStore store(path);
  EXPECT_EQ(store.Update([](RegistryTree& t) { return !t.CreateKey("K"); }), ERROR_SUCCESS);
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);
  ASSERT_EQ(store.Update([](RegistryTree& t) { return t.CreateKey("K"); }), ERROR_SUCCESS);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir.path() + "/deep/er").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// An installed package registers for the machine; a user's own entry wins
// for that user, and the machine's store is readable by everyone.
TEST(RegistryStoreTest, LookupsFallBackToTheMachinesStore) {
  ScopedTempDir dir;
  std::string machine = dir.path() + "/etc/sendwell/registry";
  setenv("SENDWELL_MACHINE_REGISTRY", machine.c_str(), 1);
  setenv("SENDWELL_REGISTRY", (dir.path() + "/user/registry").c_str(), 1);
  ASSERT_EQ(RegistryStore(machine).Update([](RegistryTree& tree) {
    return tree.SetText("HKEY_CLASSES_ROOT\\A", "", "machine") &&
           tree.SetText("HKEY_CLASSES_ROOT\\B", "", "machine");
  }),
            ERROR_SUCCESS);
  EXPECT_EQ(testing_support::ModeOf(machine) & 0777, 0644u);
  EXPECT_EQ(testing_support::ModeOf(dir.path() + "/etc/sendwell") & 0777, 0755u);
  ASSERT_EQ(RegSetText("HKEY_CLASSES_ROOT\\A", "", "user"), ERROR_SUCCESS);
  EXPECT_EQ(testing_support::ModeOf(dir.path() + "/user/registry") & 0777, 0600u);

  std::string text;
  ASSERT_EQ(RegQueryText("HKEY_CLASSES_ROOT\\A", "", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "user");
  ASSERT_EQ(RegQueryText("HKEY_CLASSES_ROOT\\B", "", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "machine");
  EXPECT_TRUE(RegKeyExists("HKEY_CLASSES_ROOT\\B"));
  EXPECT_EQ(RegQueryText("HKEY_CLASSES_ROOT\\C", "", &text), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(RegKeyExists("HKEY_CLASSES_ROOT\\C"));
  // Writes never go to the machine's store unless it is named.
  RegistryTree tree;
  ASSERT_EQ(RegistryStore(machine).Read(&tree), ERROR_SUCCESS);
  EXPECT_EQ(tree.FindValue("HKEY_CLASSES_ROOT\\A", "")->text, "machine");
}

TEST(RegistryStoreTest, ConcurrentWritersFromTwoProcessesLoseNothing) {
  ScopedTempDir dir;
  std::string path = dir.path() + "/reg";
  constexpr int kWrites = 100;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  int which = child == 0 ? 1 : 0;
  RegistryStore store(path);
  for (int i = 0; i < kWrites; ++i) {
    store.Update([&](RegistryTree& t) {
      return t.SetNumber("K\\writer" + std::to_string(which), std::to_string(i), i);
    });
  }
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  RegistryTree tree;
  ASSERT_EQ(store.Read(&tree), ERROR_SUCCESS);
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_NE(tree.FindValue("K\\writer" + std::to_string(w), std::to_string(i)), nullptr)
          << w << " " << i;
    }
  }
}

}  // namespace
