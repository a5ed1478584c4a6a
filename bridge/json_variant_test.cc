#include "bridge/json_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

TEST(JsonVariantTest, PageValuesBecomeWhatAScriptWouldPass) {
  struct Case {
    json given;
    VARTYPE type;
    json back;  // what the page reads back
  } cases[] = {
      {nullptr, VT_NULL, nullptr},
      {true, VT_BOOL, true},
      {false, VT_BOOL, false},
      {0, VT_I4, 0},
      {-2147483648LL, VT_I4, -2147483648LL},
      {2147483647, VT_I4, 2147483647},
      {2147483648LL, VT_R8, 2147483648.0},
      {18446744073709551615ULL, VT_R8, 18446744073709551615.0},
      {3.0, VT_I4, 3},
      {2.5, VT_R8, 2.5},
      {"", VT_BSTR, ""},
      {"Grüße, 文書 🗎", VT_BSTR, "Grüße, 文書 🗎"},
      {std::string("a\0b", 3), VT_BSTR, std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.dump());
    VARIANT value;
    ErrorText error;
    ASSERT_TRUE(VariantFromJson(c.given, &value, &error)) << error.text;
    EXPECT_EQ(value.vt, c.type);
    json back;
    ASSERT_TRUE(JsonFromVariant(value, &back, &error)) << error.text;
    EXPECT_EQ(back, c.back);
    VariantClear(&value);
  }
}

TEST(JsonVariantTest, WhatAutomationCannotCarryIsATypeMismatch) {
  for (const json& given : {json::array({1}), json::object({{"a", 1}}), json::array()}) {
    SCOPED_TRACE(given.dump());
    VARIANT value;
    ErrorText error;
    EXPECT_FALSE(VariantFromJson(given, &value, &error));
    EXPECT_EQ(error.hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_UNKNOWN;
  json back;
  ErrorText error;
  EXPECT_FALSE(JsonFromVariant(object, &back, &error));
  EXPECT_EQ(error.hr, DISP_E_TYPEMISMATCH);
}

TEST(JsonVariantTest, NumbersJsonCannotHoldComeBackAsNull) {
  for (double number :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    VARIANT value = MakeR8(number);
    json back;
    ErrorText error;
    ASSERT_TRUE(JsonFromVariant(value, &back, &error));
    EXPECT_TRUE(back.is_null());
  }
}

}  // namespace
