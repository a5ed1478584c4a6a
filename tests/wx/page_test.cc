// sendwell-host with windows: the same page script run headless and on the
// display gives the same output and the same log of everything shown; the
// property page is saved as a screenshot on the way; closing the page
// window ends a run that waits for it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/fake_service.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_dir.h"
#include "tests/wx/display_fixture.h"

namespace {

using testing_support::BuildDir;
using testing_support::FakeRequest;
using testing_support::FakeService;
using testing_support::HostOptions;
using testing_support::HostRun;
using testing_support::Lines;
using testing_support::Reply;
using testing_support::RunHost;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

// Wraps a per-line callback in HostOptions, so a test can react to the host's output while the run
// is still going.
HostOptions OnEachLine(std::function<void(const std::string&)> onLine) {
  HostOptions options;
  options.onLine = std::move(onLine);
  return options;
}

class PageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::StartDisplay(); }
  static void TearDownTestSuite() { testing_support::StopDisplay(); }
  void SetUp() override {
    if (!testing_support::DisplayStarted()) GTEST_SKIP() << "no display";
    // Each test first runs the host's --register on the built control and stops there if that does
    // not exit 0.
    HostRun registered = RunHost({"--register", BuildDir() + "/SendwellNewGUI.OCX"});
    ASSERT_EQ(registered.exitCode, 0) << registered;
  }

  // Writes the script body to page.js in the test's temp dir and returns the path to pass to the
  // host.
  std::string Script(const std::string& body) {
    std::string path = dir_.path() + "/page.js";
    WriteFile(path, body);
    return path;
  }

  ScopedTempDir dir_;
};

// The control's property page through its properties verb, then a message
// box of each icon kind: the account limit (none), a service nobody
// listens on (warning), and a download that is no archive (stop).
constexpr char kPageScript[] = R"js(
var domain = host.args[0], folder = host.args[1], file = host.args[2];
var ctrl = new ActiveXObject("SENDWELL.SendwellCtrl.2");
page.background = "#336699";
page.embed(ctrl, 100, 50);
user.answer("Sendwell Control Properties", function (win) {
  console.log("tabs " + JSON.stringify(win.items(0x3020)) + ": " + win.text(-1));
  win.after(800, function () {
    console.log("shoot\t" + win.title + "\tproperty-page");
    win.after(700, function () { win.click(2); });
  });
});
page.properties(ctrl);

ctrl.SubAcct = "S1";
ctrl.Limit = 0;
user.answer("Kelmarsh Sendwell", function (win) { console.log(win.text()); win.click(1); });
user.drop(ctrl, [file]);

ctrl.Domain = "127.0.0.1:1";
ctrl.Acct = "A1";
ctrl.FileID = "17";
user.chooseFolder(folder);
user.answer("WARNING", function (win) { win.key("Enter"); });
console.log("RecvFile " + ctrl.RecvFile());

ctrl.Domain = domain;
user.chooseFolder(folder);
user.answer("Error", function (win) { console.log(win.text()); win.key("Escape"); });
console.log("RecvFile " + ctrl.RecvFile());

var log = user.log;
for (var i = 0; i < log.length; i++) {
  var e = log[i];
  console.log([e.kind, e.title, e.icon, e.owner, e.result].join(" | "));
}
page.close();
)js";

// The same arguments run twice, once with --headless and once on the display, and the two stdouts
// are compared line by line.
TEST_F(PageTest, TheSameScriptGivesTheSameLogHeadlessAndOnTheDisplay) {
  FakeService service;
  // The fake service answers the request with a path, then serves HTML labelled application/zip at
  // that path, so the download is no archive.
  service.On("POST", "/ws/xfile.asp",
             [](const FakeRequest&) { return Reply(200, "\\Downloads\\R1\\Report.ZIP\r\n"); });
  service.On("GET", "/downloads/r1/report.zip", [](const FakeRequest&) {
    return Reply(200, "<html>Service unavailable</html>", "application/zip");
  });
  service.On("POST", "/ws/cleanup.asp", [](const FakeRequest&) { return Reply(200, "done\r\n"); });
  std::string folder = dir_.path() + "/dest";
  std::filesystem::create_directory(folder);
  std::string file = dir_.path() + "/dropped.txt";
  WriteFile(file, "content");
  std::vector<std::string> args = {Script(kPageScript), service.domain(), folder, file};

  std::vector<std::string> headlessArgs = {"--headless"};
  headlessArgs.insert(headlessArgs.end(), args.begin(), args.end());
  HostRun headless = RunHost(headlessArgs);
  bool shot = false;
  // For each "shoot\t<title>\t<name>" line the script prints, saves that window's frame under
  // <name>, e.g. property-page.png for the properties dialog; only the last such line's result
  // stays in `shot`.
  auto shoot = [&](const std::string& line) {
    if (!line.starts_with("shoot\t")) return;
    // The search starts at 6, just past the six-character "shoot\t" prefix.
    size_t tab = line.find('\t', 6);
    std::string title = line.substr(6, tab - 6);
    shot = testing_support::SaveScreenshot(testing_support::ForeignWindowFrame(title),
                                           line.substr(tab + 1));
  };
  HostRun windows = RunHost(args, OnEachLine(shoot));

  EXPECT_EQ(headless.exitCode, 0) << headless;
  EXPECT_EQ(windows.exitCode, 0) << windows;
  // Both runs must print identical lines, the shoot line included, which only the display run acts
  // on.
  EXPECT_EQ(Lines(windows.out), Lines(headless.out)) << windows << "\n" << headless;
  EXPECT_TRUE(shot);
  // One log entry per window the script met, giving kind, title, icon, owner and result, in the
  // order they appeared.
  const std::vector<std::string> expected = {
      "dialog | Sendwell Control Properties | none | control | 2",
      "messagebox | Kelmarsh Sendwell | none | control | 1",
      "folder | Select a folder to download into: | none | control | 1",
      "messagebox | WARNING | warning | none | 1",
      "folder | Select a folder to download into: | none | control | 1",
      "dialog | File Transfer Status | none | none | 1",
      "messagebox | Error | stop | control | 1",
  };
  std::vector<std::string> logged;
  // Only log lines are kept here; other output, such as the tabs line and the message texts, is
  // already checked by the equality above.
  for (const auto& line : Lines(windows.out)) {
    if (line.starts_with("dialog |") || line.starts_with("messagebox |") ||
        line.starts_with("folder |")) {
      logged.push_back(line);
    }
  }
  EXPECT_EQ(logged, expected) << windows;
}

TEST_F(PageTest, ClosingThePageWindowEndsTheRun) {
  std::string script = Script(R"js(
var ctrl = new ActiveXObject("SENDWELL.SendwellCtrl.2");
page.embed(ctrl, 100, 50);
console.log("embedded", page.shown);
)js");
  // The closer thread is started from the line callback and joined once RunHost has returned.
  std::thread closer;
  auto closeOnceEmbedded = [&](const std::string& line) {
    // Fires once the script reports the control embedded and the page shown.
    if (line != "embedded true") return;
    // The person closes the page window with its close box.
    closer = std::thread([] {
      // Retries up to 50 times, 100 ms apart (about 5 s), until a window with that title exists to
      // be asked to close.
      for (int i = 0; i < 50 && !testing_support::CloseForeignWindow("Sendwell"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  };
  // Closing the window must end the run with exit code 0, with only the one line printed.
  HostRun run = RunHost({script}, OnEachLine(closeOnceEmbedded));
  if (closer.joinable()) closer.join();
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(Lines(run.out), std::vector<std::string>{"embedded true"});
}

TEST_F(PageTest, HostExitEndsARunWithWindows) {
  std::string script = Script(R"js(
var ctrl = new ActiveXObject("SENDWELL.SendwellCtrl.2");
page.embed(ctrl, 100, 50);
user.answer("Kelmarsh Sendwell", function (win) { host.exit(7); });
ctrl.SubAcct = "S1";
ctrl.Limit = 0;
user.drop(ctrl, [host.args[0]]);
)js");
  std::string file = dir_.path() + "/f.txt";
  WriteFile(file, "x");
  // host.exit(7) is called inside the answer to the message box the drop raises; the host must end
  // with that code even while its windows are open.
  HostRun run = RunHost({script, file});
  EXPECT_EQ(run.exitCode, 7) << run;
}

}  // namespace
