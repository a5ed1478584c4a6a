/*
 * Runs an HTTPS server on a background thread with a certificate made for the run. Every GET and
 * POST goes to Impl::Serve, which records the request, picks the handler registered through On,
 * and shapes the reply with its delay, cut or pause. A pre-routing hook renames Content-Type
 * before httplib routes the request, so POST bodies arrive raw, and Serve restores the name. The
 * mutex guards handlers and requests, which the test thread and the server threads share. The
 * constructor returns only once the server is running.
 */
#include "tests/support/fake_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <strings.h>

#include <chrono>
#include <thread>

#include "server/tls_identity.h"

namespace testing_support {
namespace {
// Content-Type travels under this name from the pre-routing hook to Serve.
constexpr char kHiddenContentType[] = "X-Fake-Service-Content-Type";
}  // namespace

struct FakeService::Impl {
  ScopedTempDir dir;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::pair<std::string, Handler>>> handlers;
  std::vector<FakeRequest> requests;

  void Serve(const httplib::Request& req, httplib::Response& res, const std::string& body) {
    FakeRequest request{req.method, req.path, body, {}};
    for (const auto& [name, value] : req.headers) {
      // Restores the header's real name, so handlers and requests() see it as the client sent it.
      request.headers[name == kHiddenContentType ? "Content-Type" : name] = value;
    }
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(request);
      // The loop does not stop at the first match, so the handler registered last for a method and
      // path wins.
      for (const auto& [method, entry] : handlers) {
        if (method == req.method && strcasecmp(entry.first.c_str(), req.path.c_str()) == 0) {
          // The handler is copied under the lock and run outside it, so a handler may call On or
          // requests() without blocking on this non-recursive mutex.
          handler = entry.second;
        }
      }
    }
    if (!handler) {
      res.status = 404;
      res.set_content("no handler\n", "text/plain");
      return;
    }
    FakeReply reply = handler(request);
    // The delay comes after the handler has run and before anything is sent, so the whole answer
    // arrives late.
    if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.cutAfter < 0 && reply.pauseAfter < 0) {
      res.set_content(reply.body, reply.contentType);
      return;
    }
    auto content = std::make_shared<std::string>(reply.body);
    // The declared length is always the full body, even when cut is smaller, so the client sees a
    // short body. Example: with a 100-byte body and cutAfter 40, length 100 is declared and the
    // provider returns false once the offset reaches 40.
    int64_t cut = reply.cutAfter < 0 ? static_cast<int64_t>(content->size()) : reply.cutAfter;
    int64_t pause = reply.pauseAfter;
    int pauseMs = reply.pauseMs;
    // The flag is shared through a shared_ptr, so the pause happens once across repeated provider
    // calls.
    auto paused = std::make_shared<bool>(false);
    res.set_content_provider(content->size(), reply.contentType,
                             [content, cut, pause, pauseMs, paused](size_t offset, size_t length,
                                                                    httplib::DataSink& sink) {
                               auto at = static_cast<int64_t>(offset);
                               if (at >= cut) return false;  // drops the connection
                               if (at >= pause && pause >= 0 && !*paused) {
                                 *paused = true;
                                 std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                               }
                               int64_t end = cut;
                               // Before the pause, a write stops at the pause point so that the
                               // next call starts there and sleeps. Example: with a 100-byte body
                               // and pauseAfter 10, the first call writes bytes 0 to 10; the call
                               // at offset 10 sleeps pauseMs and then writes up to the end,
                               // limited by length.
                               if (pause > at && !*paused) end = std::min(end, pause);
                               size_t n = std::min<size_t>(length, static_cast<size_t>(end - at));
                               return sink.write(content->data() + offset, n);
                             });
  }
};

FakeService::FakeService() : impl_(std::make_unique<Impl>()) {
  sendwell_server::TlsIdentity identity;
  std::string error;
  // Without a certificate the constructor returns with no server and no thread, which the
  // destructor's checks allow for.
  if (!sendwell_server::PrepareTlsIdentity(impl_->dir.path(), "", "", &identity, &error)) {
    ADD_FAILURE() << "no certificate: " << error;
    return;
  }
  // Clients in this process that read SSL_CERT_FILE accept this server's certificate, and no_proxy
  // keeps loopback requests off any configured proxy.
  setenv("SSL_CERT_FILE", identity.cert_path.c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  impl_->server =
      std::make_unique<httplib::SSLServer>(identity.cert_path.c_str(), identity.key_path.c_str());
  // httplib parses any multipart body itself and refuses what it cannot
  // read before a handler sees it; hiding the Content-Type from it keeps the
  // body raw. The handler's view restores the header's name.
  impl_->server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // The hook receives a const request; editing its headers here changes what routing and Serve
    // see later.
    auto& headers = const_cast<httplib::Headers&>(req.headers);
    auto it = headers.find("Content-Type");
    if (it != headers.end()) {
      std::string value = it->second;
      headers.erase(it);
      headers.emplace(kHiddenContentType, value);
    }
    // Unhandled lets the request go on to the Get and Post routes below.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  impl_->server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Serve(req, res, "");
  });
  // Bodies are taken raw: httplib's own multipart parsing would refuse the
  // control's body before a handler saw it.
  impl_->server->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
    std::string body;
    reader([&](const char* data, size_t n) {
      body.append(data, n);
      return true;
    });
    impl_->Serve(req, res, body);
  });
  // The port the server gets is kept for domain().
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeService::~FakeService() {
  // listen_after_bind blocks the thread until the server stops, so stop must come before join.
  if (impl_->server) impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeService::domain() const { return "127.0.0.1:" + std::to_string(impl_->port); }

void FakeService::On(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Appends rather than replaces; Serve picks the last matching entry.
  impl_->handlers.push_back({method, {path, std::move(handler)}});
}

std::vector<FakeRequest> FakeService::requests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Returns a copy taken under the lock, so the caller can read it while server threads keep
  // appending.
  return impl_->requests;
}

}  // namespace testing_support
