// Page scripts run by sendwell-host against the reference service on
// loopback: the control's whole upload and download roads as a page and a
// person take them. With SENDWELL_SCENARIO_BACKEND=wx the same scripts run
// on real windows (under Xvfb in the test script), on the real clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/inet/internet_session.h"
#include "tests/support/host_process.h"
#include "tests/support/loopback_server.h"
#include "tests/support/sha256.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BuildDir;
using testing_support::HostRun;
using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::Sha256Hex;
using testing_support::WriteFile;

// Scenarios run for seconds; under a wrapper such as valgrind, for minutes.
constexpr auto kScenarioDeadline = std::chrono::minutes(10);

// Runs the host on a script; an empty argument is left out.
HostRun RunHost(std::vector<std::string> args) {
  // Backend() gives an empty string for the windowed run; erasing it means the host never receives
  // an empty argument where --headless would stand.
  std::erase(args, std::string());
  testing_support::HostOptions options;
  options.deadline = kScenarioDeadline;
  options.wrapped = true;
  return testing_support::RunHost(args, options);
}

// Reads the whole response body in 8 KB chunks until Read returns zero, with no check of the
// status code.
std::string Get(const std::string& url) {
  CInternetSession session(nullptr);
  std::unique_ptr<CHttpFile> response(session.OpenURL(url.c_str()));
  std::string body;
  char buffer[8192];
  while (size_t n = response->Read(buffer, sizeof buffer)) body.append(buffer, n);
  return body;
}

// "--headless", or nothing to let the host open real windows.
std::string Backend() {
  const char* backend = getenv("SENDWELL_SCENARIO_BACKEND");
  // Only the exact value "wx" selects real windows; an unset variable or any other value runs
  // headless.
  return backend && std::string(backend) == "wx" ? "" : "--headless";
}

class ScenarioTest : public testing::Test {
 protected:
  // One server is shared by every test in the suite, made before the first test and deleted after
  // the last, while each test gets its own temporary folder through dir_.
  static void SetUpTestSuite() { server_ = new LoopbackServer(); }
  static void TearDownTestSuite() { delete server_; }
  void SetUp() override {
    // A windowed run with no DISPLAY is skipped rather than failed, so the wx backend runs only
    // where an X server is up.
    if (Backend().empty() && getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ASSERT_TRUE(server_->ok());
    // The control is registered with the host before every test, and a nonzero exit stops the test
    // before any script runs.
    HostRun registered = RunHost({"--register", BuildDir() + "/SendwellNewGUI.OCX"});
    ASSERT_EQ(registered.exitCode, 0) << registered;
    mkdir((dir_.path() + "/docs").c_str(), 0700);
  }
  std::string Doc(const std::string& name, const std::string& content) {
    std::string path = dir_.path() + "/docs/" + name;
    WriteFile(path, content);
    return path;
  }
  std::string Domain() { return server_->host() + ":" + std::to_string(server_->port()); }
  std::string Script(const std::string& name) {
    // Scripts are read from the source tree named by the SENDWELL_SOURCE_DIR define, not from
    // BuildDir().
    return std::string(SENDWELL_SOURCE_DIR) + "/" + name;
  }

  static LoopbackServer* server_;
  ScopedTempDir dir_;
};

LoopbackServer* ScenarioTest::server_ = nullptr;

TEST_F(ScenarioTest, ThreeDroppedDocumentsAreStoredAsSent) {
  // The documents cover three cases: a 70000-byte text, a binary one, and a short one. The
  // explicit length 4 keeps the leading NUL byte in the binary string.
  std::vector<std::string> docs = {Doc("Annual report 2026.txt", std::string(70000, 'r')),
                                   Doc("scan.bin", std::string("\x00\x01\xfe\xff", 4) + "binary"),
                                   Doc("notes.txt", "short notes")};
  HostRun run = RunHost({Backend(), Script("tests/scenarios/upload.js"), Domain(), "ACCT-UP",
                         docs[0], docs[1], docs[2]});
  ASSERT_EQ(run.exitCode, 0) << run;
  // A zero exit code alone does not prove storage, so the service's listing is also checked for
  // each document's name and for the SHA-256 of its bytes on disk.
  std::string listing = Get(server_->Url("/api/documents?acct=ACCT-UP"));
  for (const auto& doc : docs) {
    std::string name = doc.substr(doc.rfind('/') + 1);
    EXPECT_NE(listing.find("\"name\":\"" + name + "\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"sha256\":\"" + Sha256Hex(ReadFile(doc)) + "\""), std::string::npos)
        << name;
  }
  // None of these values is passed on the command line; they come from upload.js, and the listing
  // must show them.
  for (const char* value : {"\"sub_account\":\"S1\"", "\"target_sub_account\":\"T1\"",
                            "\"folder\":\"F7\"", "\"doc_type\":\"LTR\""}) {
    EXPECT_NE(listing.find(value), std::string::npos) << value << " in " << listing;
  }
}

TEST_F(ScenarioTest, FetchingBackSettlesEveryCollisionAsTheUserChose) {
  std::string doc = Doc("Report.doc", "the service's copy of the report");
  std::string other = Doc("Other.doc", "the service's copy of the other one");
  std::string output = dir_.path() + "/fetched";
  mkdir(output.c_str(), 0700);
  // Both names already exist in the output folder with different content, so every fetch collides;
  // download.js settles each collision, and its exit code carries the verdict.
  WriteFile(output + "/Report.doc", "the user's own report");
  WriteFile(output + "/Other.doc", "the user's own other one");
  HostRun run = RunHost({Backend(), Script("tests/scenarios/download.js"), Domain(), "ACCT-DOWN",
                         doc, other, output});
  EXPECT_EQ(run.exitCode, 0) << run;
}

TEST_F(ScenarioTest, TheExampleRoundTripRuns) {
  std::string output = dir_.path() + "/roundtrip";
  mkdir(output.c_str(), 0700);
  HostRun run = RunHost(
      {Backend(), Script("examples/roundtrip.js"), Domain(), Script("examples/documents"), output});
  EXPECT_EQ(run.exitCode, 0) << run;
  // The run must both exit with 0 and print its completion line.
  EXPECT_NE(run.out.find("Round trip complete."), std::string::npos) << run;
}

}  // namespace
