/*
 * Checks ParseLocateReply against a table of reply lines covering every reply kind, then checks
 * that an error report keeps only the text after "$".
 */
#include "src/download/file_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileReferenceTest, ReadsTheLocateReplyAsTheDownloadNeedsIt) {
  struct Case {
    std::string line;
    ReplyKind kind;
    const char* url;
    const char* localName;
  };
  // Rows run from references with and without line ends, through reports and blank lines, to names
  // ending in a separator or "..", holding a tab, or too long.
  const Case cases[] = {
      {"\\Docs\\Report.ZIP", ReplyKind::kReference, "https://d.example/docs/report.zip",
       "report.zip"},
      {"\\Downloads\\X1\\A.ZIP\r\n", ReplyKind::kReference, "https://d.example/downloads/x1/a.zip",
       "a.zip"},
      {"$No such document", ReplyKind::kError, "", ""},
      {"", ReplyKind::kEmpty, "", ""},
      {"\r\n", ReplyKind::kEmpty, "", ""},
      {"\\docs\\", ReplyKind::kUnusable, "", ""},
      {"\\docs\\..", ReplyKind::kUnusable, "", ""},
      {"\\docs\\a\tb.zip", ReplyKind::kUnusable, "", ""},
      {"/" + std::string(300, 'a'), ReplyKind::kTooLong, "", ""},
  };
  for (const auto& k : cases) {
    FileReference ref;
    std::string report;
    EXPECT_EQ(ParseLocateReply(k.line, "d.example", &ref, &report), k.kind) << k.line;
    // URL and local name are compared only for kReference rows, since no other kind promises to
    // fill them.
    if (k.kind == ReplyKind::kReference) {
      EXPECT_EQ(ref.url, k.url);
      EXPECT_EQ(ref.localName, k.localName);
    }
  }
  std::string report;
  FileReference ref;
  // A separate call checks the report text, which the table does not record.
  ParseLocateReply("$No such document", "d", &ref, &report);
  EXPECT_EQ(report, "No such document");
}

}  // namespace
