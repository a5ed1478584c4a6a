#include "server/multipart_reader.h"

#include <gtest/gtest.h>

#include "server/server_test_support.h"

namespace sendwell_server {
namespace {

constexpr char kBoundary[] = "---------------------------7d03e333900572";

struct ReadPart {
  PartHeaders headers;
  std::string content;
};

struct ReadBody {
  bool ok = false;
  std::string error;
  std::vector<ReadPart> parts;
};

// Feeds `body` in pieces of `piece` bytes (0: all at once).
ReadBody Read(const std::string& body, size_t piece = 0, const std::string& boundary = kBoundary) {
  ReadBody result;
  MultipartReader reader(boundary, [&](const PartHeaders& headers) {
    result.parts.push_back({headers, ""});
    size_t index = result.parts.size() - 1;
    return [&result, index](const char* data, size_t n) {
      result.parts[index].content.append(data, n);
      return true;
    };
  });
  bool fed = true;
  size_t step = piece == 0 ? std::max<size_t>(body.size(), 1) : piece;
  for (size_t at = 0; fed && at < body.size(); at += step) {
    fed = reader.Feed(body.data() + at, std::min(step, body.size() - at));
  }
  result.ok = fed && reader.Finish();
  result.error = reader.error();
  return result;
}

TEST(MultipartReaderTest, ReadsTheControlsBodyExactlyInAnyPieces) {
  struct Case {
    const char* what;
    std::string path;
    std::string archive;
  };
  const std::string binary("PK\x03\x04\0\r\n\n--\r\x01\xff", 14);
  const Case cases[] = {
      {"path with blanks", "/home/a b/Kelmarsh/A1^1700000000^S.pcv", "PK archive bytes"},
      {"empty sub-account", "/tmp/Kelmarsh/A1^1700000000^.pcv", binary},
      {"archive ending in CR", "/tmp/x.pcv", "data\r"},
      {"archive ending in LF", "/tmp/x.pcv", "data\n"},
      {"archive ending in CR LF", "/tmp/x.pcv", "data\r\n"},
      {"archive holding the boundary text", "/tmp/x.pcv", std::string("a\n--") + kBoundary + "X b"},
      {"empty archive", "/tmp/x.pcv", ""},
  };
  for (const Case& c : cases) {
    std::string body = sendwell_server_test::ControlUploadBody(c.path, c.archive);
    for (size_t piece : {0, 1, 7, 45}) {
      ReadBody read = Read(body, piece);
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      ASSERT_TRUE(read.ok) << read.error;
      ASSERT_EQ(read.parts.size(), 1u);
      EXPECT_EQ(read.parts[0].headers.name, "FILE1");
      EXPECT_TRUE(read.parts[0].headers.has_filename);
      EXPECT_EQ(read.parts[0].headers.filename, c.path);
      EXPECT_EQ(read.parts[0].headers.content_type, "application/octet-stream");
      EXPECT_EQ(read.parts[0].content, c.archive);
    }
  }
}

TEST(MultipartReaderTest, ReadsBrowserForms) {
  const std::string b = "XyZ";
  // A preamble, a text field, then a quoted file whose content ends in
  // line feeds: CR LF before a delimiter belongs to the framing only.
  std::string body =
      "ignored preamble\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
      "hello\r\n--XyZ  \r\n"
      "content-disposition: form-data; name=\"FILE1\"; filename=\"C:\\docs\\a;b.pcv\"\r\n"
      "Content-Type: application/zip\r\n\r\n"
      "zip\n\n\r\n--XyZ--\r\nepilogue";
  for (size_t piece : {0, 1, 3}) {
    ReadBody read = Read(body, piece, b);
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.parts.size(), 2u);
    EXPECT_EQ(read.parts[0].headers.name, "note");
    EXPECT_FALSE(read.parts[0].headers.has_filename);
    EXPECT_EQ(read.parts[0].content, "hello");
    EXPECT_EQ(read.parts[1].headers.filename, "C:\\docs\\a;b.pcv");
    EXPECT_EQ(read.parts[1].content, "zip\n\n");
  }
}

TEST(MultipartReaderTest, RefusesWhatIsNoMultipartBody) {
  std::string whole = sendwell_server_test::ControlUploadBody("/tmp/x.pcv", "archive");
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"truncated in the content", whole.substr(0, whole.size() - 20)},
      {"truncated before the final hyphens", whole.substr(0, whole.size() - 4)},
      {"truncated in the headers", whole.substr(0, 80)},
      {"garbage", "PK\x03\x04 just an archive, no framing"},
      {"empty", ""},
      {"delimiter run on", std::string("--") + kBoundary + "garbage\r\n\r\nx"},
      {"endless headers", std::string("--") + kBoundary + "\r\n" +
                              std::string(MultipartReader::kMaxHeaderBlock + 10, 'h')},
  };
  for (const Case& c : cases) {
    ReadBody read = Read(c.body);
    EXPECT_FALSE(read.ok) << c.what;
    EXPECT_FALSE(read.error.empty()) << c.what;
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << c.what;
  }
}

TEST(MultipartReaderTest, FindsTheBoundaryInTheContentType) {
  struct Case {
    std::string content_type;
    std::optional<std::string> boundary;
  };
  const Case cases[] = {
      {sendwell_server_test::kControlContentType, std::string(kBoundary)},
      {"Multipart/Form-Data;boundary=\"a b\"", std::string("a b")},
      {"multipart/form-data; charset=utf-8; boundary=xy", std::string("xy")},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=" + std::string(71, 'x'), std::nullopt},
      {"application/x-www-form-urlencoded; boundary=xy", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MultipartBoundary(c.content_type), c.boundary) << c.content_type;
  }
}

TEST(MultipartReaderTest, ParsesContentDispositions) {
  struct Case {
    std::string value;
    bool ok;
    std::string name;
    bool has_filename;
    std::string filename;
  };
  const Case cases[] = {
      {"form-data; name='FILE1'; filename= /home/a b/x^1^.pcv", true, "FILE1", true,
       "/home/a b/x^1^.pcv"},
      {"form-data; name=\"FILE1\"; filename=\"a b.pcv\"", true, "FILE1", true, "a b.pcv"},
      {"form-data; filename='x.pcv'; name=f", true, "f", true, "x.pcv"},
      {"form-data; name=note", true, "note", false, ""},
      {"form-data; name=\"\"; filename=\"\"", true, "", true, ""},
      {"attachment; filename=x", false, "", false, ""},
  };
  for (const Case& c : cases) {
    PartHeaders part;
    ASSERT_EQ(ParseContentDisposition(c.value, &part), c.ok) << c.value;
    if (!c.ok) continue;
    EXPECT_EQ(part.name, c.name) << c.value;
    EXPECT_EQ(part.has_filename, c.has_filename) << c.value;
    EXPECT_EQ(part.filename, c.filename) << c.value;
  }
}

}  // namespace
}  // namespace sendwell_server
