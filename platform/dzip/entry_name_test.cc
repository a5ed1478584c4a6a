#include "platform/dzip/entry_name.h"

#include <gtest/gtest.h>

namespace dzip {
namespace {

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
