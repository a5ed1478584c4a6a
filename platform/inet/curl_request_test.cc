// A request's queues against the loopback service: what moves while the
// caller is away (the event loop running the background work), what waits,
// and how much memory that takes.
#include "platform/inet/curl_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/inet/inet_test_util.h"
#include "platform/ui/background_work.h"
#include "platform/ui/clock.h"
#include "tests/support/loopback_server.h"

namespace inet {
namespace {

using inet_test::ParseEcho;
using inet_test::Pattern;
using testing_support::LoopbackServer;

// Runs the loop's background work as an idle event loop would, for at most
// `ms`; true when it stopped because nothing was left to move.
bool IdleFor(int64_t ms) {
  int64_t until = ui::NowMs() + ms;
  ui::RunBackgroundWork(until);
  return ui::NowMs() < until && !ui::HasBackgroundWork();
}

class CurlRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LoopbackServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(server_->ok());
    ui::SetClockVirtual(false);
    engine_ = std::make_shared<SessionEngine>("sendwell-test-agent", true, 1);
  }

  std::unique_ptr<CurlRequest> Post(const std::string& path, uint64_t length) {
    RequestSpec spec;
    spec.url = server_->Url(path);
    spec.verb = "POST";
    spec.body_length = length;
    auto request = std::make_unique<CurlRequest>(engine_, spec);
    request->WaitUntilSending();
    return request;
  }

  std::unique_ptr<CurlRequest> Get(const std::string& path) {
    RequestSpec spec;
    spec.url = server_->Url(path);
    spec.verb = "GET";
    auto request = std::make_unique<CurlRequest>(engine_, spec);
    request->WaitForResponse();
    return request;
  }

  static std::string ReadRest(CurlRequest& request) {
    std::string text;
    std::vector<char> buf(8191);
    while (size_t n = request.ReadBody(buf.data(), buf.size())) text.append(buf.data(), n);
    return text;
  }

  // The echo's answer names the whole body, every byte in order.
  static void ExpectEchoed(CurlRequest& request, const std::string& body) {
    request.WaitForResponse();
    auto echo = ParseEcho(ReadRest(request));
    EXPECT_EQ(echo.length, body.size());
    EXPECT_EQ(echo.sha256, inet_test::Sha256Hex(body));
  }

  static LoopbackServer* server_;
  std::shared_ptr<SessionEngine> engine_;
};

LoopbackServer* CurlRequestTest::server_ = nullptr;

TEST_F(CurlRequestTest, AcceptedBytesDrainWhileTheLoopIdlesAndTheLastWriteWaitsForAll) {
  const std::string body = Pattern(0, 3 << 20);
  const size_t first = 512 * 1024;
  auto request = Post("/test/echo", body.size());

  request->WriteBody(body.data(), first);
  EXPECT_EQ(request->body_accepted(), first);
  EXPECT_LT(request->body_sent(), first) << "the write waited for the network";
  EXPECT_TRUE(ui::HasBackgroundWork());

  EXPECT_TRUE(IdleFor(5000)) << "the queue did not drain, or the work did not stop";
  EXPECT_EQ(request->body_sent(), first);
  EXPECT_EQ(request->send_queue_size(), 0u);

  // The rest passes the queue's limit; the write completing the body
  // returns only when curl has taken every byte.
  request->WriteBody(body.data() + first, body.size() - first);
  EXPECT_EQ(request->body_sent(), body.size());
  EXPECT_EQ(request->send_queue_size(), 0u);

  ExpectEchoed(*request, body);
}

TEST_F(CurlRequestTest, TheWriteBehindGrowsToWhatTheLinkTakesWhileTheCallerIsAway) {
  const std::string body = Pattern(0, 20 << 20);
  auto request = Post("/test/echo", body.size());
  size_t offset = 0;
  auto write = [&](size_t n) {
    request->WriteBody(body.data() + offset, n);
    offset += n;
  };

  // A full queue, then an absence of 100 ms the loopback link needs only a
  // few of to empty it: the next write queues twelve times as much without
  // waiting for the network.
  write(kQueueStart);
  auto away = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  EXPECT_TRUE(IdleFor(100));
  std::this_thread::sleep_until(away);
  const uint64_t sent = request->body_sent();
  write(12 * kQueueStart);
  EXPECT_EQ(request->body_sent(), sent);
  EXPECT_EQ(request->send_queue_size(), 12 * kQueueStart);

  write(body.size() - offset);
  EXPECT_EQ(request->send_queue_size(), 0u);
  ExpectEchoed(*request, body);
}

TEST_F(CurlRequestTest, AFailureOfAcceptedBytesIsThrownByALaterWrite) {
  const std::string body = Pattern(0, 4 << 20);
  const size_t first = 512 * 1024;
  auto request = Post("/test/echo?drop_after=100000", body.size());
  request->WriteBody(body.data(), first);  // accepted: the reset comes later
  IdleFor(5000);
  try {
    request->WriteBody(body.data() + first, body.size() - first);
    FAIL() << "the body was completed over a connection that was reset";
  } catch (const CInternetException& e) {
    EXPECT_TRUE(e.m_dwError == ERROR_INTERNET_CONNECTION_RESET ||
                e.m_dwError == ERROR_INTERNET_CONNECTION_ABORTED)
        << e.m_dwError << " " << e.text();
  }
  EXPECT_TRUE(request->failed());
  EXPECT_FALSE(ui::HasBackgroundWork());
}

TEST_F(CurlRequestTest, AbortingWithBytesQueuedDropsThemAndSendsNoMore) {
  const std::string piece = Pattern(0, 768 * 1024);
  auto request = Post("/test/echo", 4 << 20);
  request->WriteBody(piece.data(), piece.size());
  ASSERT_GT(request->send_queue_size(), 0u);
  uint64_t sent = request->body_sent();
  request->Abort(MakeInternetException(ERROR_INTERNET_CONNECTION_ABORTED, "cancelled", 1));
  EXPECT_FALSE(ui::HasBackgroundWork());
  IdleFor(200);
  EXPECT_EQ(request->body_sent(), sent);
  EXPECT_THROW(request->WriteBody(piece.data(), 1), CInternetException);
  EXPECT_THROW(request->Drain(), CInternetException);
}

TEST_F(CurlRequestTest, ReadAheadStopsAtItsBoundAndTheBodyArrivesWhole) {
  const uint64_t total = 96ull << 20;
  auto request = Get("/test/download?bytes=" + std::to_string(total));

  // Away once: the queue fills to its bound, and the work stops by itself
  // instead of running to the deadline.
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(IdleFor(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_GT(request->receive_queue_size(), kQueueLimit / 2);
  EXPECT_LE(request->receive_queue_size(), kQueueLimit + (1u << 20));

  // Reading and idling in turn, the queue never holds more than its limit
  // (plus one of curl's pieces), and nothing is lost or reordered.
  std::vector<char> buf(8191);
  uint64_t offset = 0;
  size_t most = 0;
  bool mismatch = false;
  while (offset < total) {
    for (int i = 0; i < 64; ++i) {
      size_t n = request->ReadBody(buf.data(), buf.size());
      ASSERT_GT(n, 0u) << "the body ended early at " << offset;
      if (!mismatch && std::string(buf.data(), n) != Pattern(offset, n)) mismatch = true;
      offset += n;
      if (offset == total) break;
    }
    IdleFor(20);
    most = std::max(most, request->queue_memory());
  }
  EXPECT_FALSE(mismatch);
  EXPECT_EQ(request->ReadBody(buf.data(), buf.size()), 0u);
  EXPECT_LE(most, kQueueLimit + (1u << 20));
}

}  // namespace
}  // namespace inet
