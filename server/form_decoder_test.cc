/*
 * Table tests of DecodeForm covering escapes, a '%' that stays literal, and fields that are empty
 * or carry an extra '='. Further tests check FormValue's case-insensitive lookup, where the first
 * match wins.
 */
#include "server/form_decoder.h"

#include <gtest/gtest.h>

namespace sendwell_server {
namespace {

TEST(FormDecoderTest, DecodesFields) {
  struct Case {
    std::string body;
    FormFields fields;
  };
  const Case cases[] = {
      {"acct=A1&FileID=12&subacct=&targetSubAcct=T",
       {{"acct", "A1"}, {"FileID", "12"}, {"subacct", ""}, {"targetSubAcct", "T"}}},
      {"acct=A+B%26C%3D%25&FileID=1%2C2", {{"acct", "A B&C=%"}, {"FileID", "1,2"}}},
      {"a=%e2%82%ac", {{"a", "\xe2\x82\xac"}}},
      // A '%' that starts no escape stays, as an old client sent it.
      {"a=100%&b=%zz&c=%4", {{"a", "100%"}, {"b", "%zz"}, {"c", "%4"}}},
      {"flag&&x=1=2&", {{"flag", ""}, {"x", "1=2"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeForm(c.body), c.fields) << c.body;
}

TEST(FormDecoderTest, LooksFieldsUpIgnoringCaseFirstOneWins) {
  // FILEID comes first, so "7" wins. acct is present with an empty value, while subacct is absent.
  FormFields fields = DecodeForm("FILEID=7&fileid=8&acct=");
  EXPECT_EQ(FormValue(fields, "FileID"), "7");
  EXPECT_EQ(FormValue(fields, "ACCT"), "");
  EXPECT_EQ(FormValue(fields, "subacct"), std::nullopt);
}

}  // namespace
}  // namespace sendwell_server
