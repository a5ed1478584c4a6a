#include "host/js_text.h"

#include <gtest/gtest.h>

namespace {

// Script strings carry UTF-16 units; a character beyond U+FFFF is two
// surrogates of three bytes each.
constexpr char kGrinningJs[] = "\xED\xA0\xBD\xED\xB8\x80";  // U+1F600 as the engine keeps it
constexpr char kGrinningUtf8[] = "\xF0\x9F\x98\x80";

std::string EncodeUtf8(std::string_view text) {
  std::string out(EncodeJsFromUtf8(text, nullptr), '\0');
  EncodeJsFromUtf8(text, out.data());
  return out;
}

std::string EncodeUtf16(std::u16string_view units) {
  std::string out(EncodeJsFromUtf16(units, nullptr), '\0');
  EncodeJsFromUtf16(units, out.data());
  return out;
}

struct TextCase {
  const char* name;
  std::string utf8;
  std::string js;
  std::u16string units;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class JsTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(JsTextTest, ConvertsBothWays) {
  const TextCase& c = GetParam();
  EXPECT_EQ(EncodeUtf8(c.utf8), c.js);
  EXPECT_EQ(EncodeUtf16(c.units), c.js);
  EXPECT_EQ(Utf16FromJs(c.js), c.units);
  EXPECT_EQ(Utf8FromJs(c.js), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsTextTest,
    testing::Values(TextCase{"ascii", "Kelmarsh/", "Kelmarsh/", u"Kelmarsh/"},
                    TextCase{"latin", "M\xC3\xBCller", "M\xC3\xBCller", u"M\u00FCller"},
                    TextCase{"beyondBmp", kGrinningUtf8, kGrinningJs, u"\U0001F600"},
                    TextCase{"embeddedNul", std::string("a\0b", 3), std::string("a\0b", 3),
                             std::u16string(u"a\0b", 3)}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(JsTextTest, KeepsALoneSurrogateForTheScriptButNotForTheSystem) {
  std::u16string lone(1, char16_t{0xD800});
  std::string js = EncodeUtf16(lone);
  EXPECT_EQ(js, "\xED\xA0\x80");
  EXPECT_EQ(Utf16FromJs(js), lone);
  EXPECT_EQ(Utf8FromJs(js), "\xEF\xBF\xBD");
}

TEST(JsTextTest, TakesPlainUtf8FromCAsASurrogatePair) {
  EXPECT_EQ(Utf16FromJs(kGrinningUtf8), u"\U0001F600");
}

TEST(JsTextTest, ReplacesIllFormedBytes) {
  EXPECT_EQ(EncodeUtf8("a\377b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(Utf16FromJs("\xC3"), u"\uFFFD");
}

}  // namespace
