#include "server/command_file.h"

#include <gtest/gtest.h>

#include "server/server_test_support.h"

namespace sendwell_server {
namespace {

using sendwell_server_test::CommandText;

TEST(CommandFileTest, ReadsTheControlsCommandFile) {
  struct Case {
    std::string text;
    UploadCommand expected;
  };
  const Case cases[] = {
      {CommandText("A1", "S", "F9", "docs.example:8443", "T", "Invoice"),
       {"A1", "S", "F9", "docs.example:8443", "T", "Invoice"}},
      {CommandText("A1", "", "", "", "", ""), {"A1", "", "", "", "", ""}},
      {"$SENDWELL:\r\n$ACCOUNT:A:B\r\n$DOCTYPE:x y\r\n$NEWKEY:z\r\n",
       {"A:B", "", "", "", "", "x y"}},
  };
  for (const Case& c : cases) {
    UploadCommand command;
    std::string error;
    ASSERT_TRUE(ParseCommandFile(c.text, &command, &error)) << c.text << ": " << error;
    EXPECT_EQ(command.account, c.expected.account);
    EXPECT_EQ(command.sub_account, c.expected.sub_account);
    EXPECT_EQ(command.folder_id, c.expected.folder_id);
    EXPECT_EQ(command.domain, c.expected.domain);
    EXPECT_EQ(command.target_sub_account, c.expected.target_sub_account);
    EXPECT_EQ(command.doc_type, c.expected.doc_type);
  }
}

TEST(CommandFileTest, RefusesWhatWouldFileDocumentsWrongly) {
  const std::string cases[] = {
      "",
      "$ACCOUNT:A1\n",                                               // no first line
      CommandText("", "S", "F", "D", "T", "X"),                      // no account
      "$SENDWELL:\n$SUBACCT:S\n",                                    // no account line
      CommandText("A1", "S", "F", "D", "T", "X") + "$ACCOUNT:B2\n",  // named twice
      CommandText("A1", "S", "F\nsecond half", "D", "T", "X"),       // value with a line feed
      CommandText("A1", "S\n$ACCOUNT:B2", "F", "D", "T", "X"),       // ...that injects a key
  };
  for (const std::string& text : cases) {
    UploadCommand command;
    std::string error;
    EXPECT_FALSE(ParseCommandFile(text, &command, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace sendwell_server
