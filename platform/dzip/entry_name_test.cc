#include "platform/dzip/entry_name.h"

#include <gtest/gtest.h>

namespace dzip {
namespace {

TEST(EntryNameTest, OnlyBareFileNamesAreSafe) {
  const struct {
    std::string name;
    bool safe;
  } cases[] = {
      {"Report.doc", true}, {"0.z", true},    {"CMDFILE", true},
      {"..x", true},        {"x..", true},    {".hidden", true},
      {"a b", true},        {"", false},      {".", false},
      {"..", false},        {"../x", false},  {"/abs", false},
      {"a/../../x", false}, {"..\\x", false}, {"a\\b", false},
      {"dir/", false},      {"C:\\x", false}, {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << "[" << c.name << "]";
  }
}

TEST(EntryNameTest, ItemSpecificationsAndBareNames) {
  EXPECT_EQ(UnquoteItemSpec("\"/home/u/My Doc.txt\""), "/home/u/My Doc.txt");
  EXPECT_EQ(UnquoteItemSpec("/home/u/plain.txt"), "/home/u/plain.txt");
  EXPECT_EQ(UnquoteItemSpec("\""), "\"");
  EXPECT_EQ(BareFileName("/home/u/My Doc.txt"), "My Doc.txt");
  EXPECT_EQ(BareFileName("C:\\Users\\u\\doc.txt"), "doc.txt");
  EXPECT_EQ(BareFileName("a/b\\c/d"), "d");
  EXPECT_EQ(BareFileName("plain"), "plain");
  EXPECT_EQ(BareFileName("/home/u/"), "");
}

}  // namespace
}  // namespace dzip
