#include "server/server_options.h"

#include <gtest/gtest.h>

namespace sendwell_server {
namespace {

struct ParseCase {
  std::vector<std::string> args;
  bool ok;
  std::string bind;
  int port;
  bool test_routes;
};

TEST(ServerOptionsTest, ParsesTheCommandLine) {
  const ParseCase cases[] = {
      {{}, true, "127.0.0.1", 0, false},
      {{"--port", "8443", "--test-routes"}, true, "127.0.0.1", 8443, true},
      {{"--bind", "127.0.0.2", "--port", "0"}, true, "127.0.0.2", 0, false},
      {{"--port", "65536"}, false, "", 0, false},
      {{"--port", "12ab"}, false, "", 0, false},
      {{"--port"}, false, "", 0, false},
      {{"--cert", "c.pem"}, false, "", 0, false},
      {{"--key", "k.pem"}, false, "", 0, false},
      {{"--verbose"}, false, "", 0, false},
  };
  for (const ParseCase& c : cases) {
    ServerOptions options;
    std::string error;
    bool ok = ParseServerOptions(c.args, &options, &error);
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    ASSERT_EQ(ok, c.ok) << shown << ": " << error;
    if (!ok) {
      EXPECT_FALSE(error.empty()) << shown;
      continue;
    }
    EXPECT_EQ(options.bind_address, c.bind);
    EXPECT_EQ(options.port, c.port);
    EXPECT_EQ(options.test_routes, c.test_routes);
  }
}

TEST(ServerOptionsTest, CertAndKeyTogether) {
  ServerOptions options;
  std::string error;
  ASSERT_TRUE(
      ParseServerOptions({"--cert", "c.pem", "--key", "k.pem", "--data", "/d"}, &options, &error));
  EXPECT_EQ(options.cert_path, "c.pem");
  EXPECT_EQ(options.key_path, "k.pem");
  EXPECT_EQ(options.data_dir, "/d");
}

TEST(ServerOptionsTest, ParsesTheServiceOptions) {
  ServerOptions options;
  std::string error;
  ASSERT_TRUE(ParseServerOptions({}, &options, &error));
  EXPECT_EQ(options.max_unpacked_bytes, kDefaultMaxUnpackedBytes);
  EXPECT_TRUE(options.capture_dir.empty());
  ASSERT_TRUE(ParseServerOptions({"--max-unpacked-bytes", "1000", "--capture-dir", "/c"}, &options,
                                 &error));
  EXPECT_EQ(options.max_unpacked_bytes, 1000u);
  EXPECT_EQ(options.capture_dir, "/c");
  ASSERT_TRUE(ParseServerOptions({"password", "a b.txt"}, &options, &error));
  EXPECT_TRUE(options.derive_password);
  EXPECT_EQ(options.password_name, "a b.txt");

  const std::vector<std::string> refused[] = {
      {"--max-unpacked-bytes", "-1"},
      {"--max-unpacked-bytes", "1e9"},
      {"--max-unpacked-bytes", "99999999999999999999"},
      {"password"},
      {"password", "a", "b"},
  };
  for (const auto& args : refused) {
    EXPECT_FALSE(ParseServerOptions(args, &options, &error)) << args.back();
  }
}

}  // namespace
}  // namespace sendwell_server
