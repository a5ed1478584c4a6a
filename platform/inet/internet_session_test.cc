// Sessions against the loopback server: URL fetches and their redirects,
// proxies, and the errors of reaching a server at all.
#include "platform/inet/internet_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/inet/inet_test_util.h"
#include "tests/support/loopback_server.h"
#include "tests/support/silent_listener.h"

namespace {

using inet_test::ReadAll;
using inet_test::ScopedEnv;
using testing_support::LoopbackServer;
using testing_support::SilentListener;
using testing_support::UrlEncode;

// A port on loopback where nothing listens.
uint16_t ClosedPort() {
  SilentListener listener;
  return listener.port();  // closed again when the listener goes
}

// An HTTP proxy for one connection: answers CONNECT with `answer`, and on
// 200 relays bytes both ways until either side closes.
class TunnelProxy {
 public:
  explicit TunnelProxy(int answer) : answer_(answer) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~TunnelProxy() {
    shutdown(listener_.fd(), SHUT_RDWR);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }
  std::string request_line() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_line_;
  }

 private:
  void Serve() {
    int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && read(client, &c, 1) == 1) head += c;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      request_line_ = head.substr(0, head.find("\r\n"));
    }
    std::string target = head.substr(8, head.find(' ', 8) - 8);  // after "CONNECT "
    uint16_t port = static_cast<uint16_t>(std::stoi(target.substr(target.rfind(':') + 1)));
    if (answer_ != 200) {
      std::string reply =
          "HTTP/1.1 " + std::to_string(answer_) + " Go Away\r\nContent-Length: 0\r\n\r\n";
      (void)!write(client, reply.data(), reply.size());
      close(client);
      return;
    }
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      const char reply[] = "HTTP/1.1 200 Connection established\r\n\r\n";
      (void)!write(client, reply, sizeof reply - 1);
      Relay(client, server);
    }
    close(server);
    close(client);
  }

  static void Relay(int a, int b) {
    char buf[16384];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (poll(fds, 2, 5000) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) continue;
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n <= 0 || write(fds[1 - i].fd, buf, n) != n) return;
      }
    }
  }

  int answer_;
  SilentListener listener_;
  std::thread thread_;
  std::mutex mutex_;
  std::string request_line_;
};

class InternetSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LoopbackServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(server_->ok()); }

  static std::unique_ptr<CHttpFile> Fetch(CInternetSession& session, const std::string& url) {
    return std::unique_ptr<CHttpFile>(session.OpenURL(url.c_str()));
  }

  static LoopbackServer* server_;
};

LoopbackServer* InternetSessionTest::server_ = nullptr;

CInternetException ExpectFailure(const std::function<void()>& call) {
  try {
    call();
  } catch (const CInternetException& e) {
    return e;
  }
  ADD_FAILURE() << "no CInternetException";
  return CInternetException(0);
}

TEST_F(InternetSessionTest, FetchFollowsRedirectsToHttps) {
  CInternetSession session("agent");
  std::string target = server_->Url("/test/text?body=arrived");
  std::string hop = server_->Url("/test/redirect?code=301&to=" + UrlEncode(target));
  auto file = Fetch(session, server_->Url("/test/redirect?to=" + UrlEncode(hop)));
  uint32_t status = 0;
  ASSERT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(ReadAll(*file), "arrived");
}

TEST_F(InternetSessionTest, FetchWithoutAutoRedirectReturnsTheRedirect) {
  CInternetSession session("agent");
  std::unique_ptr<CHttpFile> file(
      session.OpenURL(server_->Url("/test/redirect?to=%2Ftest%2Fecho").c_str(), 1,
                      INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_NO_AUTO_REDIRECT));
  uint32_t status = 0;
  ASSERT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(status, 302u);
}

TEST_F(InternetSessionTest, RedirectToPlainHttpIsRefusedUnsent) {
  SilentListener plain;
  std::string target = "http://127.0.0.1:" + std::to_string(plain.port()) + "/secret";
  CInternetSession session("agent");
  CInternetException e = ExpectFailure(
      [&] { Fetch(session, server_->Url("/test/redirect?to=" + UrlEncode(target))); });
  EXPECT_EQ(e.m_dwError, ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
  EXPECT_NE(e.text().find(target), std::string::npos) << e.text();
  EXPECT_FALSE(plain.Contacted()) << "the plain-http address was contacted";

  e = ExpectFailure([&] { Fetch(session, target); });
  EXPECT_EQ(e.m_dwError, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  EXPECT_FALSE(plain.Contacted());
}

TEST_F(InternetSessionTest, EndlessRedirectsEnd) {
  CInternetSession session("agent");
  CInternetException e =
      ExpectFailure([&] { Fetch(session, server_->Url("/test/redirect?to=self")); });
  EXPECT_EQ(e.m_dwError, ERROR_HTTP_REDIRECT_FAILED);
}

TEST_F(InternetSessionTest, BadUrlsAreRefused) {
  CInternetSession session("agent");
  for (const char* url : {"", "not a url", "https://", "https://host/line\nfeed"}) {
    CInternetException e = ExpectFailure([&] { Fetch(session, url); });
    EXPECT_EQ(e.m_dwError, ERROR_INTERNET_INVALID_URL) << "'" << url << "'";
  }
}

TEST_F(InternetSessionTest, UnreachableServersFailWithTheirOwnError) {
  // A label over 63 characters fails inside the resolver, so no query
  // leaves the machine.
  const std::string unresolvable = std::string(70, 'x') + ".invalid";
  SilentListener silent;
  ScopedEnv connect_timeout(CInternetSession::kConnectTimeoutVariable, "500");
  ScopedEnv stall_timeout(CInternetSession::kStallTimeoutVariable, "5000");

  struct Case {
    const char* what;
    std::function<std::string()> url;  // may start servers and set trust
    uint32_t error;
  };
  std::unique_ptr<LoopbackServer> other;
  const Case cases[] = {
      {"unresolvable name", [&] { return "https://" + unresolvable + "/"; },
       ERROR_INTERNET_NAME_NOT_RESOLVED},
      {"refused port", [&] { return "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/"; },
       ERROR_INTERNET_CANNOT_CONNECT},
      {"server that never answers the handshake",
       [&] { return "https://127.0.0.1:" + std::to_string(silent.port()) + "/"; },
       ERROR_INTERNET_TIMEOUT},
      {"untrusted certificate",
       [&] {
         other = std::make_unique<LoopbackServer>();  // trusts its own certificate only
         return server_->Url("/test/echo");
       },
       ERROR_INTERNET_INVALID_CA},
      {"certificate for another name",
       [&] {
         other = std::make_unique<LoopbackServer>(std::vector<std::string>{"--bind", "127.0.0.2"});
         return other->Url("/test/echo");
       },
       ERROR_INTERNET_SEC_CERT_CN_INVALID},
  };
  for (const Case& c : cases) {
    ScopedEnv trust("SSL_CERT_FILE", server_->ca_path().c_str());
    std::string url = c.url();
    CInternetSession session("agent");
    auto start = std::chrono::steady_clock::now();
    CInternetException e = ExpectFailure([&] { Fetch(session, url); });
    EXPECT_EQ(e.m_dwError, c.error) << c.what << ": " << e.text();
    EXPECT_FALSE(e.text().empty()) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.what;

    // The same through a connection and a streamed POST.
    CInternetSession post_session("agent");
    std::unique_ptr<CHttpConnection> connection;
    std::unique_ptr<CHttpFile> file;
    e = ExpectFailure([&] {
      std::string host = url.substr(8, url.find('/', 8) - 8);
      size_t colon = host.rfind(':');
      uint16_t port = colon == std::string::npos ? 443 : std::stoi(host.substr(colon + 1));
      connection.reset(post_session.GetHttpConnection(host.substr(0, colon).c_str(), port));
      file.reset(connection->OpenRequest("POST", "/test/echo", nullptr, 1, nullptr, "HTTP/1.0",
                                         inet_test::kPostFlags));
      file->SendRequestEx(4);
    });
    EXPECT_EQ(e.m_dwError, c.error) << c.what << " (POST): " << e.text();
    other.reset();
  }
}

TEST_F(InternetSessionTest, PreconfiguredSessionsUseTheProxyOfTheEnvironment) {
  TunnelProxy proxy(200);
  ScopedEnv https_proxy("https_proxy", proxy.url().c_str());
  ScopedEnv no_proxy("no_proxy", "nothing.invalid");
  ScopedEnv upper_no_proxy("NO_PROXY", nullptr);
  {
    CInternetSession direct("agent", 1, INTERNET_OPEN_TYPE_DIRECT);
    auto file = Fetch(direct, server_->Url("/test/status?code=200"));
    EXPECT_EQ(proxy.request_line(), "");
  }
  CInternetSession session("agent");
  auto file = Fetch(session, server_->Url("/test/status?code=299"));
  uint32_t status = 0;
  ASSERT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(status, 299u) << "the proxy's 200 was taken for the server's answer";
  EXPECT_EQ(proxy.request_line(),
            "CONNECT 127.0.0.1:" + std::to_string(server_->port()) + " HTTP/1.1");
}

TEST_F(InternetSessionTest, AProxyThatRefusesTheTunnelIsReportedWithItsAnswer) {
  TunnelProxy proxy(403);
  ScopedEnv https_proxy("https_proxy", proxy.url().c_str());
  ScopedEnv no_proxy("no_proxy", "nothing.invalid");
  ScopedEnv upper_no_proxy("NO_PROXY", nullptr);
  CInternetSession session("agent");
  CInternetException e =
      ExpectFailure([&] { Fetch(session, server_->Url("/test/status?code=200")); });
  EXPECT_EQ(e.m_dwError, ERROR_INTERNET_EXTENDED_ERROR);
  EXPECT_NE(e.text().find("403"), std::string::npos) << e.text();
}

TEST_F(InternetSessionTest, RequestsInClearAreRefused) {
  CInternetSession session("agent");
  std::unique_ptr<CHttpConnection> connection(
      session.GetHttpConnection(server_->host().c_str(), server_->port()));
  CInternetException e = ExpectFailure([&] {
    delete connection->OpenRequest("POST", "/test/echo", nullptr, 1, nullptr, "HTTP/1.0",
                                   INTERNET_FLAG_NO_CACHE_WRITE);
  });
  EXPECT_EQ(e.m_dwError, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
}

}  // namespace
