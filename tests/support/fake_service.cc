#include "tests/support/fake_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <strings.h>

#include <chrono>
#include <thread>

#include "server/tls_identity.h"

namespace testing_support {

struct FakeService::Impl {
  ScopedTempDir dir;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::pair<std::string, Handler>>> handlers;
  std::vector<FakeRequest> requests;

  void Serve(const httplib::Request& req, httplib::Response& res) {
    FakeRequest request{req.method, req.path, req.body, {}};
    for (const auto& [name, value] : req.headers) request.headers[name] = value;
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(request);
      for (const auto& [method, entry] : handlers) {
        if (method == req.method && strcasecmp(entry.first.c_str(), req.path.c_str()) == 0) {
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
    if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.cutAfter < 0) {
      res.set_content(reply.body, reply.contentType);
      return;
    }
    auto body = std::make_shared<std::string>(reply.body);
    int64_t cut = reply.cutAfter;
    res.set_content_provider(
        body->size(), reply.contentType,
        [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
          if (static_cast<int64_t>(offset) >= cut) return false;  // drops the connection
          size_t n = std::min<size_t>(length, static_cast<size_t>(cut) - offset);
          sink.write(body->data() + offset, n);
          return true;
        });
  }
};

FakeService::FakeService() : impl_(std::make_unique<Impl>()) {
  sendwell_server::TlsIdentity identity;
  std::string error;
  if (!sendwell_server::PrepareTlsIdentity(impl_->dir.path(), "", "", &identity, &error)) {
    ADD_FAILURE() << "no certificate: " << error;
    return;
  }
  setenv("SSL_CERT_FILE", identity.cert_path.c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  impl_->server = std::make_unique<httplib::SSLServer>(identity.cert_path.c_str(),
                                                       identity.key_path.c_str());
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    impl_->Serve(req, res);
  };
  impl_->server->Get(".*", serve);
  impl_->server->Post(".*", serve);
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeService::~FakeService() {
  if (impl_->server) impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeService::domain() const { return "127.0.0.1:" + std::to_string(impl_->port); }

void FakeService::On(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->handlers.push_back({method, {path, std::move(handler)}});
}

std::vector<FakeRequest> FakeService::requests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace testing_support
