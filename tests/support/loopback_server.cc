#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>

namespace testing_support {

LoopbackServer::LoopbackServer(const std::vector<std::string>& extra_args) {
  std::vector<std::string> args = {BuildDir() + "/server/sendwell-server",
                                   "--port",
                                   "0",
                                   "--data",
                                   data_.path() + "/server",
                                   "--test-routes"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::string error;
  if (!child_.Start(args, kStartTimeout, nullptr, &error)) {
    ADD_FAILURE() << error;
    return;
  }
  setenv("SSL_CERT_FILE", ca_path().c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
}

LoopbackServer::~LoopbackServer() { Stop(); }

int LoopbackServer::Stop() { return child_.Stop(kStopTimeout); }

void LoopbackServer::Kill() { child_.Kill(); }

std::string LoopbackServer::base_url() const {
  return "https://" + host() + ":" + std::to_string(port());
}

std::string LoopbackServer::Url(std::string_view path) const {
  return base_url() + std::string(path);
}

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace testing_support
