#include "server/listing.h"

#include <gtest/gtest.h>

namespace sendwell_server {
namespace {

StoredDocument Document(const std::string& account, int64_t id, const std::string& name) {
  StoredDocument d;
  d.file_id = id;
  d.filing = {account, "S", "T\"", "F", "Type"};
  d.name = name;
  d.size = 12;
  d.sha256 = std::string(64, 'a');
  d.stored_at = 1'700'000'000;
  return d;
}

TEST(ListingTest, EscapesStoredTextForJsonAndHtml) {
  struct Case {
    std::string text;
    std::string json;
    std::string html;
  };
  const Case cases[] = {
      {"plain.txt", "\"plain.txt\"", "plain.txt"},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "a&quot;b\\c"},
      {"<script>&'", "\"<script>&'\"", "&lt;script&gt;&amp;&#39;"},
      {"tab\there\x01", "\"tab\\u0009here\\u0001\"", "tab here "},
      {"r\xc3\xa9sum\xc3\xa9", "\"r\xc3\xa9sum\xc3\xa9\"", "r\xc3\xa9sum\xc3\xa9"},
      // Latin-1 bytes, a lone continuation byte, an overlong slash, a surrogate.
      {"\xe9t\xe9", "\"\xef\xbf\xbdt\xef\xbf\xbd\"", "\xef\xbf\xbdt\xef\xbf\xbd"},
      {"\x80\xc0\xaf\xed\xa0\x80",
       "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonQuoted(c.text), c.json) << c.text;
    EXPECT_EQ(HtmlEscaped(c.text), c.html) << c.text;
  }
}

TEST(ListingTest, RendersTheDocuments) {
  std::vector<StoredDocument> documents = {Document("A1", 3, "a.txt"),
                                           Document("A1", 5, "b<i>.txt")};
  EXPECT_EQ(DocumentsJson("A1", {documents[0]}),
            "{\"account\":\"A1\",\"documents\":[{\"file_id\":3,\"name\":\"a.txt\",\"size\":12,"
            "\"sha256\":\"" +
                std::string(64, 'a') +
                "\",\"sub_account\":\"S\",\"target_sub_account\":\"T\\\"\",\"folder\":\"F\","
                "\"doc_type\":\"Type\",\"time\":\"2023-11-14T22:13:20Z\"}]}\n");
  EXPECT_EQ(DocumentsJson("nobody", {}), "{\"account\":\"nobody\",\"documents\":[]}\n");

  documents.push_back(Document("<b>B2</b>", 7, "c.txt"));
  std::string page = DocumentsPage(documents);
  EXPECT_NE(page.find("3 documents"), std::string::npos);
  EXPECT_NE(page.find("b&lt;i&gt;.txt"), std::string::npos);
  EXPECT_NE(page.find("Account &lt;b&gt;B2&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

}  // namespace
}  // namespace sendwell_server
