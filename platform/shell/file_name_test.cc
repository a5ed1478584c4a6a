#include "platform/shell/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileNameTest, OneRuleForEveryNameJoinedToAFolder) {
  const struct {
    std::string name;
    bool bare;    // may be joined to a folder on its own
    bool usable;  // may be part of a name
  } cases[] = {
      {"Report.doc", true, true},
      {"0.z", true, true},
      {"..x", true, true},
      {"x..", true, true},
      {".hidden", true, true},
      {"a b^c", true, true},
      {"M\xC3\xBCller.txt", true, true},
      {"", false, true},
      {".", false, true},
      {"..", false, true},
      {"../x", false, false},
      {"/abs", false, false},
      {"dir/", false, false},
      {"a\\b", false, false},
      {"C:\\x", false, false},
      {std::string("a\0b", 3), false, false},
      {"a\nb", false, false},
      {"tab\t", false, false},
      {"esc\x1b", false, false},
      {"del\x7f", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsBareFileName(c.name), c.bare) << "[" << c.name << "]";
    EXPECT_EQ(UsableInFileName(c.name), c.usable) << "[" << c.name << "]";
  }
}

}  // namespace
