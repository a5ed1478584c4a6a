// Requests and responses against the loopback server: what is sent, how
// bodies, lines and lengths read back, and how an exchange fails.
#include "platform/inet/http_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/inet/inet_test_util.h"
#include "platform/inet/internet_session.h"
#include "tests/support/loopback_server.h"

namespace {

using inet_test::Echo;
using inet_test::ParseEcho;
using inet_test::Pattern;
using inet_test::ReadAll;
using inet_test::ScopedEnv;
using testing_support::LoopbackServer;
using testing_support::UrlEncode;

constexpr char kAgent[] = "sendwell-test-agent";

class HttpFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LoopbackServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server_->ok());
    session_ = std::make_unique<CInternetSession>(kAgent);
    connection_.reset(session_->GetHttpConnection(server_->host().c_str(), server_->port()));
  }

  std::unique_ptr<CHttpFile> OpenPost(const std::string& path, const char* version = "HTTP/1.0") {
    return std::unique_ptr<CHttpFile>(connection_->OpenRequest(
        "POST", path.c_str(), nullptr, 1, nullptr, version, inet_test::kPostFlags));
  }

  std::unique_ptr<CHttpFile> Fetch(const std::string& path) {
    return std::unique_ptr<CHttpFile>(session_->OpenURL(server_->Url(path).c_str()));
  }

  static LoopbackServer* server_;
  std::unique_ptr<CInternetSession> session_;
  std::unique_ptr<CHttpConnection> connection_;
};

LoopbackServer* HttpFileTest::server_ = nullptr;

uint32_t Status(CHttpFile& file) {
  uint32_t status = 0;
  EXPECT_TRUE(file.QueryInfoStatusCode(status));
  return status;
}

TEST_F(HttpFileTest, StreamedPostDeclaresExactlyWhatItSends) {
  auto file = OpenPost("/test/echo");
  ASSERT_TRUE(file->AddRequestHeaders(
      "Accept: */*\nUser-Agent: someone-else\nContent-Type: application/x-www-form-urlencoded\n"));
  const std::vector<std::string> pieces = {
      "acct=A1", "", Pattern(0, 1 << 20), "&FileID=", Pattern(7, 8192), Pattern(3, 12345), "\n\n"};
  std::string body;
  for (const std::string& piece : pieces) body += piece;

  file->SendRequestEx(body.size());
  for (const std::string& piece : pieces) file->Write(piece.data(), piece.size());
  file->EndRequest();

  EXPECT_EQ(Status(*file), 200u);
  Echo echo = ParseEcho(ReadAll(*file));
  EXPECT_EQ(echo.method, "POST");
  EXPECT_EQ(echo.version, "HTTP/1.0");
  EXPECT_EQ(echo.length, body.size());
  EXPECT_EQ(echo.Header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(echo.sha256, inet_test::Sha256Hex(body));
  // Add-if-new keeps the request's own agent and adds the rest.
  EXPECT_EQ(echo.Header("User-Agent"), kAgent);
  EXPECT_EQ(echo.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(echo.Header("Accept"), "*/*");
  EXPECT_EQ(echo.Header("Connection"), "Keep-Alive");
  EXPECT_EQ(echo.Header("Expect"), std::nullopt);
}

TEST_F(HttpFileTest, PlainPostSendsNoBodyAndNoContentType) {
  auto file = OpenPost("/test/echo");
  file->SendRequest();
  EXPECT_EQ(Status(*file), 200u);
  Echo echo = ParseEcho(ReadAll(*file));
  EXPECT_EQ(echo.length, 0u);
  EXPECT_EQ(echo.Header("Content-Length"), "0");
  EXPECT_EQ(echo.Header("Content-Type"), std::nullopt);
}

TEST_F(HttpFileTest, StatusCodeIsTheServers) {
  for (uint32_t code : {200u, 204u, 299u, 300u, 404u, 500u}) {
    auto file = OpenPost("/test/status?code=" + std::to_string(code));
    file->SendRequest();
    EXPECT_EQ(Status(*file), code);
  }
}

TEST_F(HttpFileTest, RedirectAnswerToAPostIsTheAnswer) {
  for (int code : {302, 307}) {
    std::string path = "/test/redirect?code=" + std::to_string(code) +
                       "&to=" + UrlEncode(server_->Url("/test/echo"));
    auto file = OpenPost(path);
    file->SendRequestEx(5);
    file->Write("hello", 5);
    file->EndRequest();
    EXPECT_EQ(Status(*file), static_cast<uint32_t>(code));
    EXPECT_EQ(ReadAll(*file).rfind("moved to ", 0), 0u) << "the redirect was followed";
  }
}

TEST_F(HttpFileTest, ReadStringReadsLines) {
  struct Case {
    std::string body;
    unsigned max;
    std::vector<std::string> lines;
  };
  const std::string block_edge(4095, 'A');  // its "\r\n" straddles two reads
  const Case cases[] = {
      {"first\r\nsecond\r\n", 1024, {"first\n", "second\n"}},
      {"", 1024, {}},
      {"no line end", 1024, {"no line end"}},
      {"abcdefghij\n", 5, {"abcd", "efgh", "ij\n"}},
      {"\r\n\n", 1024, {"\n", "\n"}},
      {"a\rb\n", 1024, {"ab\n"}},
      {block_edge + "\r\ntail\n", 8192, {block_edge + "\n", "tail\n"}},
  };
  for (const Case& c : cases) {
    auto file = Fetch("/test/text?body=" + UrlEncode(c.body));
    std::vector<std::string> lines;
    std::vector<char> buf(c.max);
    while (char* line = file->ReadString(buf.data(), c.max)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << "body '" << c.body.substr(0, 40) << "' max " << c.max;
  }
}

TEST_F(HttpFileTest, ReadContinuesAfterTheLastCharacterOfALine) {
  auto file = Fetch("/test/text?body=" + UrlEncode("line\r\nrest of the body"));
  char line[64];
  ASSERT_STREQ(file->ReadString(line, sizeof line), "line\n");
  EXPECT_EQ(ReadAll(*file), "rest of the body");
  EXPECT_EQ(file->ReadString(line, sizeof line), nullptr);
}

TEST_F(HttpFileTest, ATimedLineIsNoneWhenNotCompleteInTime) {
  using std::chrono::milliseconds;
  char line[64];
  // In time: the line, and reading goes on after it.
  auto prompt = Fetch("/test/text?body=" + UrlEncode("line\r\nrest"));
  ASSERT_STREQ(prompt->ReadString(line, sizeof line, milliseconds(2000)), "line\n");
  EXPECT_EQ(ReadAll(*prompt), "rest");

  // Headers at once, the body 3 s later: given up after the window, not
  // the body's delay, and the exchange is over.
  auto late = Fetch("/test/download?bytes=64&stall_after=0&stall_ms=3000");
  EXPECT_EQ(Status(*late), 200u);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(late->ReadString(line, sizeof line, milliseconds(300)), nullptr);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, milliseconds(300));
  EXPECT_LT(waited, milliseconds(2000));
  try {
    late->Read(line, sizeof line);
    FAIL() << "the exchange went on after its line came too late";
  } catch (const CInternetException& e) {
    EXPECT_EQ(e.m_dwError, static_cast<uint32_t>(ERROR_INTERNET_TIMEOUT));
  }
}

TEST_F(HttpFileTest, DownloadsReadBackWhateverTheFraming) {
  struct Case {
    const char* framing;
    uint64_t bytes;
  };
  for (const Case& c : {Case{"length", 3'000'000}, Case{"chunked", 3'000'000},
                        Case{"close", 3'000'000}, Case{"length", 0}, Case{"chunked", 0}}) {
    auto file = Fetch("/test/download?bytes=" + std::to_string(c.bytes) + "&framing=" + c.framing);
    EXPECT_EQ(Status(*file), 200u);
    EXPECT_EQ(file->GetLength(), c.bytes) << c.framing;
    std::string body = ReadAll(*file);
    EXPECT_EQ(body.size(), c.bytes) << c.framing;
    EXPECT_TRUE(body == Pattern(0, c.bytes)) << c.framing << ": the bytes differ";
    EXPECT_EQ(file->GetLength(), c.bytes) << c.framing;
    char line[16];
    EXPECT_EQ(file->ReadString(line, sizeof line), nullptr);
  }
}

TEST_F(HttpFileTest, LengthCountsWhatWasAlreadyRead) {
  for (const char* framing : {"length", "chunked"}) {
    auto file = Fetch(std::string("/test/download?bytes=100000&framing=") + framing);
    std::string head(1000, '\0');
    ASSERT_EQ(file->Read(head.data(), head.size()), head.size());
    EXPECT_EQ(file->GetLength(), 100000u) << framing;
    EXPECT_TRUE(head + ReadAll(*file) == Pattern(0, 100000)) << framing;
  }
}

TEST_F(HttpFileTest, EndingShortAbortsAtOnce) {
  ScopedEnv stall(CInternetSession::kStallTimeoutVariable, "30000");
  CInternetSession session(kAgent);
  std::unique_ptr<CHttpConnection> connection(
      session.GetHttpConnection(server_->host().c_str(), server_->port()));
  std::unique_ptr<CHttpFile> file(connection->OpenRequest("POST", "/test/echo", nullptr, 1, nullptr,
                                                          "HTTP/1.0", inet_test::kPostFlags));
  file->SendRequestEx(1'000'000);
  std::string part = Pattern(0, 1000);
  file->Write(part.data(), part.size());

  auto start = std::chrono::steady_clock::now();
  try {
    file->EndRequest();
    FAIL() << "ending short succeeded";
  } catch (const CInternetException& e) {
    EXPECT_EQ(e.m_dwError, ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_NE(e.text().find("1000 of 1000000"), std::string::npos) << e.text();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  uint32_t status = 0;
  EXPECT_FALSE(file->QueryInfoStatusCode(status));
  char buf[16];
  EXPECT_THROW(file->Read(buf, sizeof buf), CInternetException);

  // The session goes on with a fresh connection.
  std::unique_ptr<CHttpFile> next(connection->OpenRequest(
      "POST", "/test/status?code=200", nullptr, 1, nullptr, "HTTP/1.0", inet_test::kPostFlags));
  next->SendRequest();
  EXPECT_EQ(Status(*next), 200u);
}

TEST_F(HttpFileTest, WritingPastTheDeclaredLengthSendsNothing) {
  auto file = OpenPost("/test/echo");
  file->SendRequestEx(10);
  try {
    file->Write("0123456789A", 11);
    FAIL() << "an 11-byte write into a 10-byte body succeeded";
  } catch (const CInternetException& e) {
    EXPECT_EQ(e.m_dwError, ERROR_INTERNET_INVALID_OPERATION);
  }
  file->Write("0123456789", 10);
  file->EndRequest();
  EXPECT_EQ(ParseEcho(ReadAll(*file)).sha256, inet_test::Sha256Hex("0123456789"));
}

TEST_F(HttpFileTest, CallsOutOfOrderAreRefused) {
  auto file = OpenPost("/test/echo");
  char buf[8];
  uint32_t status = 0;
  EXPECT_THROW(file->Write("x", 1), CInternetException);
  EXPECT_THROW(file->EndRequest(), CInternetException);
  EXPECT_THROW(file->Read(buf, sizeof buf), CInternetException);
  EXPECT_FALSE(file->QueryInfoStatusCode(status));
  file->SendRequestEx(1);
  EXPECT_FALSE(file->AddRequestHeaders("X-Late: 1\n"));
  EXPECT_THROW(file->SendRequest(), CInternetException);
  file->Write("x", 1);
  file->EndRequest();
  EXPECT_EQ(Status(*file), 200u);
  file->Close();
  EXPECT_THROW(file->Read(buf, sizeof buf), CInternetException);
}

TEST_F(HttpFileTest, ConsecutiveRequestsShareOneConnection) {
  std::vector<int> ports;
  for (const char* version : {"HTTP/1.0", "HTTP/1.0", "HTTP/1.1"}) {
    auto file = OpenPost("/test/echo", version);
    file->SendRequestEx(3);
    file->Write("abc", 3);
    file->EndRequest();
    ports.push_back(ParseEcho(ReadAll(*file)).remote_port);
  }
  EXPECT_EQ(ports[1], ports[0]);
  EXPECT_EQ(ports[2], ports[0]);
}

TEST_F(HttpFileTest, ConnectionDroppedMidUploadRaisesAConnectionError) {
  auto file = OpenPost("/test/echo?drop_after=100000");
  const uint64_t declared = 256ull << 20;
  file->SendRequestEx(declared);
  std::string piece = Pattern(0, 64 * 1024);
  uint64_t sent = 0;
  try {
    while (sent < declared) {
      file->Write(piece.data(), piece.size());
      sent += piece.size();
    }
    FAIL() << "the whole body went through a dropped connection";
  } catch (const CInternetException& e) {
    EXPECT_TRUE(e.m_dwError == ERROR_INTERNET_CONNECTION_RESET ||
                e.m_dwError == ERROR_INTERNET_CONNECTION_ABORTED)
        << e.m_dwError << " " << e.text();
    EXPECT_FALSE(e.text().empty());
  }
  EXPECT_LT(sent, declared);
  EXPECT_THROW(file->EndRequest(), CInternetException);
}

TEST_F(HttpFileTest, ConnectionDroppedMidDownloadKeepsTheBytesThatCame) {
  auto file = Fetch("/test/download?bytes=1000000&drop_after=300000");
  EXPECT_EQ(file->GetLength(), 1000000u);
  std::string body;
  std::vector<char> buf(8191);
  try {
    while (size_t n = file->Read(buf.data(), buf.size())) body.append(buf.data(), n);
    FAIL() << "a cut body ended as if complete";
  } catch (const CInternetException& e) {
    EXPECT_EQ(e.m_dwError, ERROR_INTERNET_CONNECTION_ABORTED) << e.text();
  }
  EXPECT_EQ(body.size(), 300000u);
  EXPECT_TRUE(body == Pattern(0, body.size()));
}

TEST_F(HttpFileTest, AServerThatStallsTimesOut) {
  ScopedEnv stall(CInternetSession::kStallTimeoutVariable, "300");
  CInternetSession session(kAgent);
  auto expect_timeout = [&](const char* what, auto&& call) {
    auto start = std::chrono::steady_clock::now();
    try {
      call();
      ADD_FAILURE() << what << ": no time-out";
    } catch (const CInternetException& e) {
      EXPECT_EQ(e.m_dwError, ERROR_INTERNET_TIMEOUT) << what << ": " << e.text();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << what;
  };
  expect_timeout("before the answer",
                 [&] { delete session.OpenURL(server_->Url("/test/stall?ms=10000").c_str()); });
  std::unique_ptr<CHttpFile> file(session.OpenURL(
      server_->Url("/test/download?bytes=100000&stall_after=1000&stall_ms=10000").c_str()));
  expect_timeout("inside the body", [&] { ReadAll(*file); });
}

TEST_F(HttpFileTest, TheAnswerToALargeBodyIsAwaitedLongerThanAStall) {
  // 200 ms for a stall; 16 MiB of body adds 60 s / 64 = 0.94 s to the wait
  // for the answer.
  ScopedEnv stall(CInternetSession::kStallTimeoutVariable, "200");
  CInternetSession session(kAgent);
  std::unique_ptr<CHttpConnection> connection(
      session.GetHttpConnection(server_->host().c_str(), server_->port()));
  const std::string large = Pattern(0, 16 << 20);
  const std::string small = Pattern(0, 1000);
  struct Case {
    const char* name;
    std::string path;
    const std::string& body;
    uint32_t error;  // 0: answered
    int at_least_ms, at_most_ms;
  };
  const Case cases[] = {
      {"a late answer to a large body", "/test/stall?ms=700", large, 0, 0, 60000},
      {"a large body never answered", "/test/stall?ms=20000", large, ERROR_INTERNET_TIMEOUT, 1000,
       3000},
      {"a small body still times out", "/test/stall?ms=700", small, ERROR_INTERNET_TIMEOUT, 150,
       600},
      {"a service that closes", "/test/echo?drop_after=" + std::to_string(large.size()), large,
       ERROR_INTERNET_CONNECTION_RESET, 0, 900},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CHttpFile> file(connection->OpenRequest(
        "POST", c.path.c_str(), nullptr, 1, nullptr, "HTTP/1.0", inet_test::kPostFlags));
    auto start = std::chrono::steady_clock::now();
    uint32_t error = 0;
    try {
      file->SendRequestEx(c.body.size());
      for (size_t at = 0; at < c.body.size(); at += 65536) {
        file->Write(c.body.data() + at, std::min<size_t>(65536, c.body.size() - at));
      }
      start = std::chrono::steady_clock::now();
      file->EndRequest();
      EXPECT_EQ(ReadAll(*file), "waited\n") << c.name;
    } catch (const CInternetException& e) {
      error = e.m_dwError;
      if (e.m_dwError == ERROR_INTERNET_CONNECTION_ABORTED) error = ERROR_INTERNET_CONNECTION_RESET;
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_GE(ms, c.at_least_ms) << c.name;
    EXPECT_LE(ms, c.at_most_ms) << c.name;
  }
}

int g_idle_calls = 0;

TEST_F(HttpFileTest, IdleHookRunsWhileABodyIsSpooled) {
  g_idle_calls = 0;
  SetInternetIdleHook([] { ++g_idle_calls; });
  auto file = Fetch("/test/download?bytes=200000&framing=chunked&stall_after=100000&stall_ms=500");
  EXPECT_EQ(file->GetLength(), 200000u);
  SetInternetIdleHook(nullptr);
  EXPECT_GE(g_idle_calls, 3);
  EXPECT_LE(g_idle_calls, 20);
  EXPECT_TRUE(ReadAll(*file) == Pattern(0, 200000));
}

TEST_F(HttpFileTest, ClosingTheSessionFirstCancelsItsRequests) {
  auto file = OpenPost("/test/echo");
  file->SendRequestEx(10);
  connection_.reset();
  session_.reset();  // closes before the request, on purpose
  try {
    file->Write("0123456789", 10);
    FAIL() << "a write on a closed session went through";
  } catch (const CInternetException& e) {
    EXPECT_EQ(e.m_dwError, ERROR_INTERNET_OPERATION_CANCELLED);
  }
}

}  // namespace
