#include "src/control/bkgd_color.h"

#include <gtest/gtest.h>

namespace {

TEST(BkgdColorTest, ReadsHtmlColourTextsAsThePageWritesThem) {
  struct Case {
    const char* written;
    const char* kept;
    ui::COLORREF color;
  };
  const Case cases[] = {
      {"#FF0000", "FF0000", 0x0000FF},  // red in 0x00BBGGRR
      {"#336699", "336699", 0x996633},
      {"", "", 0x000000},
      {"#FFF", "FFF", 0x0FFFFF},  // pieces FF, F, FF
      {"##12#34#56", "123456", 0x563412},
      {"zz3366", "zz3366", 0x006633},  // stops at the first non-digit
      {"nothex", "nothex", 0x00000E},  // "ex": e is a digit, x stops it
      {"#ghijkl", "ghijkl", 0x000000},
      {"#1", "1", 0x000011},  // pieces 1, "", 1
      {"0123456789", "0123456789", 0x892301},
  };
  for (const auto& c : cases) {
    std::string text = c.written;
    EXPECT_EQ(ConvertBkgd(text), c.color) << c.written;
    EXPECT_EQ(text, c.kept) << c.written;
  }
}

}  // namespace
