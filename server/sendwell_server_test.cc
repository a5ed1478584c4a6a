// The server process as its clients see it: the line it prints, its
// certificate, and a clean stop.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "tests/support/loopback_server.h"

namespace {

using testing_support::LoopbackServer;

TEST(SendwellServerTest, ReportsWhereItListensAndStopsCleanlyOnSigterm) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  EXPECT_EQ(server.host(), "127.0.0.1");
  EXPECT_NE(server.port(), 0);
  EXPECT_EQ(server.ca_path().rfind(server.data_dir(), 0), 0u) << server.ca_path();
  EXPECT_TRUE(testing_support::PathExists(server.ca_path()));

  int status = server.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "stopped by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace
