/*
 * Unit tests for the automation string, GUID and VARIANT helpers. Each test builds values through
 * the public functions and checks them against fixed expectations. The BSTR tests round-trip text
 * that has supplementary characters and embedded NULs, and check that ill-formed input becomes
 * U+FFFD. A table runs VariantChangeType over number, string, boolean, empty and null inputs and
 * checks both the results and the failure codes. A last test checks that VariantCopy gives the
 * copy its own string.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/com/bstr.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"

namespace {

TEST(BstrTest, RoundTripsTextOutsideTheBasicPlaneAndKeepsEmbeddedNuls) {
  // Appending '\0' as a separate char keeps the NUL inside the std::string; a plain literal would
  // end there.
  const std::string text = std::string("Kelmarsh \xC3\xA9 \xF0\x9F\x93\x84 ") + '\0' + "end";
  BSTR b = BstrFromUtf8(text);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 18u);  // the emoji takes two UTF-16 units
  // The terminator after the last character must be present even though the text already holds a
  // NUL of its own.
  EXPECT_EQ(b[SysStringLen(b)], u'\0');
  EXPECT_EQ(Utf8FromBstr(b), text);
  SysFreeString(b);
  EXPECT_EQ(Utf8FromBstr(nullptr), "");
  EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(BstrTest, IllFormedUtf8BecomesReplacementCharacters) {
  // The literal is split so that the hex escape ends before the b. A byte that can never start a
  // sequence and a lead byte cut off at the end each give one U+FFFD.
  EXPECT_EQ(Utf16FromUtf8("a\xFF"
                          "b\xC3"),
            u"a\uFFFDb\uFFFD");
  EXPECT_EQ(Utf16FromUtf8("\xED\xA0\x80"), u"\uFFFD");  // an encoded surrogate
  EXPECT_EQ(Utf8FromUtf16(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(GuidTest, ParsesAndPrintsTheRegistryForm) {
  auto g = GuidFromString("{7dd95801-9882-11cf-9fa9-00aa006c42c4}");
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->Data1, 0x7DD95801u);
  EXPECT_EQ(GuidToString(*g), "{7DD95801-9882-11CF-9FA9-00AA006C42C4}");
  // The rejected forms are an empty string, one without braces, one a digit short, one with a
  // wrong separator and one with a non-hex digit.
  for (const char* bad :
       {"", "7DD95801-9882-11CF-9FA9-00AA006C42C4", "{7DD95801-9882-11CF-9FA9-00AA006C42C}",
        "{7DD95801-9882-11CF-9FA9+00AA006C42C4}", "{7DD9580G-9882-11CF-9FA9-00AA006C42C4}"}) {
    EXPECT_FALSE(GuidFromString(bad).has_value()) << bad;
  }
  EXPECT_EQ(HResultText(SELFREG_E_TYPELIB), "0x80040200");
}

// One row of the conversion table; which of `text` or `number` is checked depends on the target
// type.
struct Conversion {
  VARIANT from;
  VARTYPE to;
  HRESULT expected;
  const char* text;  // VT_BSTR results
  double number;     // other results
};

TEST(VariantTest, ConvertsAsAutomationDoes) {
  // The rows cover rounding to even (2.5 to 2, 3.5 to 4), overflow for values outside the 32-bit
  // range and for NaN, true becoming -1 in VT_I4, and strings parsed with surrounding spaces and
  // exponents but not hex, infinity or trailing text. They also cover VT_NULL refusing to convert
  // to a number.
  const Conversion cases[] = {
      {MakeI4(42), VT_BSTR, S_OK, "42", 0},
      {MakeR8(2.5), VT_BSTR, S_OK, "2.5", 0},
      {MakeBool(true), VT_BSTR, S_OK, "True", 0},
      {VARIANT{VT_EMPTY, {0}}, VT_BSTR, S_OK, "", 0},
      {MakeBstr("  17 "), VT_I4, S_OK, nullptr, 17},
      {MakeBstr("-3"), VT_I4, S_OK, nullptr, -3},
      {MakeBstr("1e3"), VT_I4, S_OK, nullptr, 1000},
      {MakeBstr("12abc"), VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
      {MakeBstr(""), VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
      {MakeBstr("0x10"), VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
      {MakeBstr("inf"), VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
      {MakeR8(2.5), VT_I4, S_OK, nullptr, 2},  // half to even
      {MakeR8(3.5), VT_I4, S_OK, nullptr, 4},
      {MakeR8(3e10), VT_I4, DISP_E_OVERFLOW, nullptr, 0},
      {MakeR8(NAN), VT_I4, DISP_E_OVERFLOW, nullptr, 0},
      {MakeI4(1), VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
      {MakeI4(0), VT_BOOL, S_OK, nullptr, VARIANT_FALSE},
      {MakeR8(-7), VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
      {MakeBstr("true"), VT_BOOL, S_OK, nullptr, VARIANT_TRUE},
      {MakeBstr("0"), VT_BOOL, S_OK, nullptr, VARIANT_FALSE},
      {MakeBstr("maybe"), VT_BOOL, DISP_E_TYPEMISMATCH, nullptr, 0},
      {MakeBool(true), VT_I4, S_OK, nullptr, -1},
      {VARIANT{VT_NULL, {0}}, VT_I4, DISP_E_TYPEMISMATCH, nullptr, 0},
  };
  for (const auto& c : cases) {
    // Converts from a copy of the row's variant. Clearing that copy at the end releases the string
    // MakeBstr made for the row, and each row runs once.
    VARIANT from = c.from;
    VARIANT to;
    // `to` starts as VT_EMPTY so that a failure can be seen to have written nothing.
    VariantInit(&to);
    HRESULT hr = VariantChangeType(&to, &from, 0, c.to);
    EXPECT_EQ(hr, c.expected) << "case to " << c.to << " " << (c.text ? c.text : "");
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(to.vt, c.to);
      if (c.to == VT_BSTR) {
        EXPECT_EQ(Utf8FromBstr(to.bstrVal), c.text);
      } else if (c.to == VT_I4) {
        // lVal and boolVal are compared with the double `number`; every expected value is a small
        // integer, so the comparison is exact.
        EXPECT_EQ(to.lVal, c.number);
      } else if (c.to == VT_BOOL) {
        EXPECT_EQ(to.boolVal, c.number);
      }
    } else {
      EXPECT_EQ(to.vt, VT_EMPTY);  // untouched on failure
    }
    VariantClear(&to);
    VariantClear(&from);
  }
}

TEST(VariantTest, CopyDuplicatesStrings) {
  VARIANT a = MakeBstr("abc");
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // Distinct pointers show that the copy owns its own string, which is why it still reads "abc"
  // after `a` is cleared.
  EXPECT_NE(a.bstrVal, b.bstrVal);
  VariantClear(&a);
  EXPECT_EQ(Utf8FromBstr(b.bstrVal), "abc");
  VariantClear(&b);
  EXPECT_EQ(b.vt, VT_EMPTY);
}

}  // namespace
