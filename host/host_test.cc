// End-to-end tests of sendwell-host: each runs the built host as a child
// process with this test process's TMPDIR and registry, against the built
// module (and, for events, a small test module that fires on demand).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/framework/ole_property_page.h"
#include "platform/ui/dialog_template.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BuildDir;
using testing_support::HostRun;
using testing_support::Lines;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

constexpr auto kChildDeadline = std::chrono::seconds(30);
constexpr char kControlProgID[] = "SENDWELL.SendwellCtrl.2";

std::string ControlModule() { return BuildDir() + "/SendwellNewGUI.OCX"; }
std::string EventSourceModule() { return BuildDir() + "/host/event_source_test_module.so"; }

bool HasLineStartingWith(const std::string& text, const std::string& prefix) {
  for (const std::string& line : Lines(text)) {
    if (line.starts_with(prefix)) return true;
  }
  return false;
}

HostRun RunHost(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) {
  testing_support::HostOptions options;
  options.env = env;
  options.deadline = kChildDeadline;
  return testing_support::RunHost(args, options);
}

class HostTest : public testing::Test {
 protected:
  void SetUp() override { Register(ControlModule()); }

  void Register(const std::string& module) {
    HostRun run = RunHost({"--register", module});
    ASSERT_EQ(run.exitCode, 0) << run;
  }

  // Writes `body` as page.js and runs it.
  HostRun RunScript(const std::string& body, const std::vector<std::string>& args = {},
                    const std::map<std::string, std::string>& env = {}) {
    std::string path = dir_.path() + "/page.js";
    WriteFile(path, body);
    std::vector<std::string> all = {"--headless", path};
    all.insert(all.end(), args.begin(), args.end());
    return RunHost(all, env);
  }

  // A script that starts with `var ctrl = new ActiveXObject(...)`.
  HostRun RunWithControl(const std::string& body) {
    return RunScript("var ctrl = new ActiveXObject(\"" + std::string(kControlProgID) + "\");\n" +
                     body);
  }

  ScopedTempDir dir_;
};

// ---- Registration and --about

TEST_F(HostTest, RegistersTwiceAndUnregisters) {
  HostRun again = RunHost({"--register", ControlModule()});
  EXPECT_EQ(again.exitCode, 0) << again;
  EXPECT_NE(again.out.find("DllRegisterServer"), std::string::npos) << again;
  EXPECT_EQ(RunWithControl("console.log(ctrl.GetFileCount());").out, "0\n");

  HostRun removed = RunHost({"--unregister", ControlModule()});
  EXPECT_EQ(removed.exitCode, 0) << removed;
  HostRun orphan = RunWithControl("");
  EXPECT_EQ(orphan.exitCode, 1) << orphan;
  EXPECT_NE(orphan.err.find("0x800401F3"), std::string::npos) << orphan;
  EXPECT_NE(orphan.err.find("run sendwell-host --register PATH/SendwellNewGUI.OCX"),
            std::string::npos)
      << orphan;
}

// An installed package's maintainer script registers as root: for every
// user, whose own store then has nothing and still finds the control.
TEST_F(HostTest, RootRegistersForTheWholeMachine) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  std::string machine = getenv("SENDWELL_MACHINE_REGISTRY");
  std::string user = dir_.path() + "/fresh-user-registry";
  HostRun run = RunHost({"--register", ControlModule()}, {{"SENDWELL_REGISTRY", ""}});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_NE(run.out.find("for every user of this machine, in " + machine), std::string::npos)
      << run;
  EXPECT_EQ(testing_support::ModeOf(machine) & 0777, 0644u);
  HostRun page = RunScript("console.log(new ActiveXObject(\"SENDWELL.SendwellCtrl.2\").Limit);", {},
                           {{"SENDWELL_REGISTRY", user}});
  EXPECT_EQ(page.exitCode, 0) << page;
  EXPECT_FALSE(testing_support::PathExists(user));

  HostRun removed = RunHost({"--unregister", ControlModule()}, {{"SENDWELL_REGISTRY", ""}});
  ASSERT_EQ(removed.exitCode, 0) << removed;
  EXPECT_EQ(RunScript("new ActiveXObject(\"SENDWELL.SendwellCtrl.2\");", {},
                      {{"SENDWELL_REGISTRY", user}})
                .exitCode,
            1);
}

TEST_F(HostTest, RegistrationFailuresGiveAnErrorAndExitCode) {
  std::string blocker = dir_.path() + "/not-a-folder";
  WriteFile(blocker, "");
  std::string garbage = dir_.path() + "/garbage-registry";
  WriteFile(garbage, "not a registry\n");
  std::string script = dir_.path() + "/page.js";
  WriteFile(script, "var x = 1;\n");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string error;
  } cases[] = {
      {{"--register", dir_.path() + "/missing/SendwellNewGUI.OCX"}, {}, "cannot load"},
      {{"--register", script}, {}, "cannot load"},
      {{"--unregister", script}, {}, "cannot load"},
      {{"--register", ControlModule()},
       {{"SENDWELL_REGISTRY", blocker + "/registry"}},
       "DllRegisterServer failed: 0x80040200 (the type library could not be registered); "
       "registry file " +
           blocker + "/registry: " + blocker + " is not a folder"},
      {{"--register", ControlModule()},
       {{"SENDWELL_REGISTRY", garbage}},
       "; registry file " + garbage + ": it is not a registry file this program wrote"},
      {{"--register"}, {}, "usage"},
  };
  for (const Case& c : cases) {
    HostRun run = RunHost(c.args, c.env);
    EXPECT_NE(run.exitCode, 0) << c.args[0] << "\n" << run;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.args[0] << "\n" << run;
  }
}

TEST_F(HostTest, RefusesWhatItCannotRun) {
  const std::vector<std::string> cases[] = {
      {dir_.path() + "/missing.js"},
      {"--headless", dir_.path()},
      {"--window", dir_.path() + "/page.js"},
  };
  for (const auto& args : cases) {
    HostRun run = RunHost(args);
    EXPECT_EQ(run.exitCode, 2) << args[0] << "\n" << run;
    EXPECT_TRUE(run.err.starts_with("sendwell-host: ")) << args[0] << "\n" << run;
  }
}

TEST_F(HostTest, AboutPrintsStringsVersionAndTypeLibrary) {
  HostRun run = RunHost({"--about", ControlModule()});
  ASSERT_EQ(run.exitCode, 0) << run;
  const char* expected[] = {
      "  1     Sendwell Control",
      "  2     Sendwell Property Page",
      "  200   General",
      "  FileVersion     ",
      "  OriginalFilename: SendwellNewGUI.OCX",
      "Type library: SENDWELLLib 1.0 {",
      "  help: Sendwell ActiveX Control module",
      "  dispinterface _DSendwell {",
      "    help: Dispatch interface for Sendwell Control",
      "    id 1    property  long Used",
      "    id 14   property  BSTR Bkgd",
      "    id 15   property  VARIANT_BOOL IgnoreLimit",
      "    id 22   method    BSTR GetTempDir()",
      "    id 26   method    void AddLocalFolder(BSTR folderName, BSTR parentUID, BSTR folderUID)",
      "    id 28   method    void RenameLocalFolder(BSTR newFolderName, BSTR folderUID)",
      "  dispinterface _DSendwellEvents {",
      "    help: Event interface for Sendwell Control",
      "    id 1    method    void SendFilesComplete()",
      "  coclass Sendwell {",
      "    help: Sendwell Control",
      "    [default] _DSendwell {",
      "    [default, source] _DSendwellEvents {",
  };
  for (const char* line : expected) {
    EXPECT_TRUE(HasLineStartingWith(run.out, line)) << line << "\n" << run;
  }
}

// ---- Properties and methods through GetIDsOfNames/Invoke

TEST_F(HostTest, FreshControlReadsEmptyAndZero) {
  const std::pair<const char*, const char*> defaults[] = {
      {"Used", "0"},
      {"Acct", "\"\""},
      {"SubAcct", "\"\""},
      {"TargetSubAcct", "\"\""},
      {"FileID", "\"\""},
      {"DownLoadedFileName", "\"\""},
      {"Domain", "\"\""},
      {"FolderID", "\"\""},
      {"DocTypes", "\"\""},
      {"DocTypeNames", "\"\""},
      {"Sid", "\"\""},
      {"Limit", "0"},
      {"isCrm", "\"\""},
      {"Bkgd", "\"\""},
      {"IgnoreLimit", "false"},
  };
  std::string body;
  for (const auto& [name, value] : defaults) {
    body += "console.log(\"" + std::string(name) + "\", JSON.stringify(ctrl." + name + "));\n";
  }
  HostRun run = RunWithControl(body);
  ASSERT_EQ(run.exitCode, 0) << run;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), std::size(defaults)) << run;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], std::string(defaults[i].first) + " " + defaults[i].second);
  }
}

struct PropertyCase {
  const char* name;
  const char* script;    // what the script writes
  const char* readBack;  // JSON of what it reads back; "" when the write fails
  const char* hresult;   // of the failure
};

const PropertyCase kPropertyCases[] = {
    // Every property keeps what it is given.
    {"Used", "7", "7", ""},
    {"Acct", "\"acct-1\"", "\"acct-1\"", ""},
    {"SubAcct", "\"sub-1\"", "\"sub-1\"", ""},
    {"TargetSubAcct", "\"target-1\"", "\"target-1\"", ""},
    {"FileID", "\"F-42\"", "\"F-42\"", ""},
    {"DownLoadedFileName", "\"/tmp/report.pdf\"", "\"/tmp/report.pdf\"", ""},
    {"Domain", "\"docs.example.com\"", "\"docs.example.com\"", ""},
    {"FolderID", "\"folder-9\"", "\"folder-9\"", ""},
    {"DocTypes", "\"1,2,3\"", "\"1,2,3\"", ""},
    {"DocTypeNames", "\"Invoice,Letter,Other\"", "\"Invoice,Letter,Other\"", ""},
    {"Sid", "\"sid-1\"", "\"sid-1\"", ""},
    {"Limit", "250", "250", ""},
    {"isCrm", "\"yes\"", "\"yes\"", ""},
    {"Bkgd", "\"#336699\"", "\"336699\"", ""},
    {"IgnoreLimit", "true", "true", ""},
    // Automation's conversions.
    {"Acct", "12345", "\"12345\"", ""},
    {"Acct", "1.5", "\"1.5\"", ""},
    {"Acct", "2147483648", "\"2147483648\"", ""},
    {"Acct", "true", "\"True\"", ""},
    {"Acct", "undefined", "\"\"", ""},
    {"Acct", "\"\\uD83D\\uDE00 M\\u00FCller\"", "\"\xF0\x9F\x98\x80 M\xC3\xBCller\"", ""},
    {"Limit", "\"12\"", "12", ""},
    {"Limit", "2.5", "2", ""},
    {"Limit", "3.5", "4", ""},
    {"Used", "\"-3\"", "-3", ""},
    {"IgnoreLimit", "1", "true", ""},
    {"IgnoreLimit", "0", "false", ""},
    // Names without regard to case.
    {"acct", "\"lower\"", "\"lower\"", ""},
    {"BKGD", "\"#ff0000\"", "\"ff0000\"", ""},
    // Values that do not convert.
    {"Limit", "\"abc\"", "", "0x80020005"},
    {"Limit", "1e10", "", "0x8002000A"},
    {"IgnoreLimit", "\"maybe\"", "", "0x80020005"},
    {"Acct", "null", "", "0x80020005"},
    {"Acct", "{}", "", "0x80020005"},
    {"Acct", "[1]", "", "0x80020005"},
};

TEST_F(HostTest, EveryPropertyRoundTripsWithAutomationConversions) {
  std::string body;
  for (const PropertyCase& c : kPropertyCases) {
    body += std::string("try { ctrl.") + c.name + " = " + c.script +
            "; console.log(JSON.stringify(ctrl." + c.name +
            ")); } catch (e) { console.log(\"error \" + e.message); }\n";
  }
  HostRun run = RunWithControl(body);
  ASSERT_EQ(run.exitCode, 0) << run;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), std::size(kPropertyCases)) << run;
  for (size_t i = 0; i < lines.size(); ++i) {
    const PropertyCase& c = kPropertyCases[i];
    SCOPED_TRACE(std::string(c.name) + " = " + c.script);
    if (*c.hresult == '\0') {
      EXPECT_EQ(lines[i], c.readBack);
    } else {
      EXPECT_TRUE(lines[i].starts_with("error setting " + std::string(c.name))) << lines[i];
      EXPECT_NE(lines[i].find(c.hresult), std::string::npos) << lines[i];
      // The error names the type the property takes.
      const std::map<std::string, std::string> types = {
          {"Limit", "long"}, {"IgnoreLimit", "VARIANT_BOOL"}, {"Acct", "BSTR"}};
      ASSERT_TRUE(types.contains(c.name));
      EXPECT_NE(lines[i].find(std::string(c.name) + " takes a " + types.at(c.name) + ": "),
                std::string::npos)
          << lines[i];
    }
  }
}

TEST_F(HostTest, MethodsAnswerThroughInvoke) {
  HostRun run = RunWithControl(
      "var other = new ActiveXObject(\"SENDWELL.SendwellCtrl.2\");\n"
      "var getTempDir = ctrl.GetTempDir;\n"
      "user.chooseFolder(null);  // RecvFile asks where to, ViewFile too\n"
      "user.chooseFolder(null);\n"
      "console.log(JSON.stringify([ctrl.InstallLocalVaultry(), ctrl.GetFileCount(),\n"
      "    ctrl.RecvFile(), ctrl.ViewFile(), ctrl.AddLocalFolder(\"a\", \"b\", \"c\"),\n"
      "    ctrl.getfilecount(), typeof ctrl.GetTempDir, \"SendFiles\" in ctrl, \"Nope\" in "
      "ctrl]));\n"
      "console.log(ctrl.GetTempDir());\n"
      "console.log(getTempDir() === other.GetTempDir());\n");
  ASSERT_EQ(run.exitCode, 0) << run;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run;
  EXPECT_EQ(lines[0], "[true,0,false,false,null,0,\"function\",true,false]");
  EXPECT_EQ(lines[1], std::string(getenv("TMPDIR")) + "/Kelmarsh/");
  EXPECT_EQ(lines[2], "true");
}

TEST_F(HostTest, ScriptErrorsNameTheMemberAndGiveTheHResult) {
  struct Case {
    const char* statement;
    std::vector<std::string> mentions;
  } cases[] = {
      {"ctrl.Nope", {"'Nope'", "0x80020006"}},
      {"ctrl.Nope = 1", {"'Nope'", "0x80020006"}},
      {"ctrl[1]", {"'1'", "0x80020006"}},
      {"ctrl.NoSuchMethod(1, 2)", {"'NoSuchMethod'", "0x80020006"}},
      {"ctrl.attachEvent(\"NoSuchEvent\", function () {})", {"'NoSuchEvent'", "0x80020006"}},
      {"ctrl.detachEvent(\"NoSuchEvent\", function () {})", {"'NoSuchEvent'", "0x80020006"}},
      {"ctrl.GetTempDir(1)", {"GetTempDir", "0x8002000E"}},
      {"ctrl.AddLocalFolder(\"a\")", {"AddLocalFolder", "0x8002000E"}},
      {"ctrl.AddLocalFolder(\"a\", \"b\", null)", {"argument 3 of AddLocalFolder", "0x80020005"}},
      {"ctrl.AddLocalFolder(\"a\", function () {}, \"c\")",
       {"argument 2 of AddLocalFolder", "0x80020005"}},
      {"ctrl.GetTempDir = \"x\"", {"GetTempDir", "0x80020003"}},
      {"ctrl.attachEvent(\"SendFilesComplete\", 5)", {"attachEvent", "function"}},
      {"new ActiveXObject(\"No.Such.Control\")",
       {"'No.Such.Control'", "0x800401F3", "sendwell-host --register"}},
      {"page.embed({}, 10, 10)", {"page.embed", "ActiveXObject"}},
      {"page.embed(ctrl, 0, 10)", {"page.embed", "width"}},
      {"user.drop(ctrl, [\"/tmp/a.pdf\"])", {"user.drop", "page.embed it first"}},
      {"user.click(ctrl)", {"user.click", "page.embed it first"}},
      {"page.pixel(ctrl, 0, 0)", {"page.pixel", "page.embed it first"}},
      {"page.background = \"blue\"", {"page.background", "#"}},
      {"user.drop(ctrl, \"/tmp/a.pdf\")", {"user.drop", "array"}},
  };
  std::string body;
  for (const Case& c : cases) {
    body += std::string("try { ") + c.statement +
            "; console.log(\"no error\"); } catch (e) { console.log(e.message); }\n";
  }
  HostRun run = RunWithControl(body);
  ASSERT_EQ(run.exitCode, 0) << run;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), std::size(cases)) << run;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const std::string& mention : cases[i].mentions) {
      EXPECT_NE(lines[i].find(mention), std::string::npos)
          << cases[i].statement << " gave: " << lines[i];
    }
  }
}

// ---- Events

TEST_F(HostTest, AttachEventAcceptsTheControlsEvent) {
  HostRun run = RunWithControl(
      "function done() {}\n"
      "console.log(ctrl.attachEvent(\"SendFilesComplete\", done),\n"
      "            ctrl.attachEvent(\"sendfilescomplete\", done));\n"
      "ctrl.detachEvent(\"SendFilesComplete\", done);\n");
  EXPECT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out, "true true\n");
}

TEST_F(HostTest, EventHandlersRunWhenTheObjectFires) {
  Register(EventSourceModule());
  HostRun run = RunScript(
      "var source = new ActiveXObject(\"SendwellTest.EventSource\");\n"
      "var pings = 0;\n"
      "function onPing() { pings++; }\n"
      "source.attachEvent(\"Ping\", onPing);\n"
      "source.attachEvent(\"Ping\", onPing);  // once is enough\n"
      "source.Ping();\n"
      "source.Ping();\n"
      "console.log(pings, source.Count);\n"
      "source.detachEvent(\"Ping\", onPing);\n"
      "source.Ping();\n"
      "console.log(pings, source.Count);\n"
      "var self = source.Self();\n"
      "console.log(String(self), self.Count);\n"
      "try { source.Fail(\"out of paper\"); } catch (e) { console.log(e.message); }\n");
  ASSERT_EQ(run.exitCode, 0) << run;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run;
  EXPECT_EQ(lines[0], "2 2");
  EXPECT_EQ(lines[1], "2 3");
  EXPECT_EQ(lines[2], "[object ActiveXObject] 3");
  EXPECT_EQ(lines[3], "Fail: 0x80020009 (exception occurred): out of paper");
}

TEST_F(HostTest, AnErrorInACallbackIsReportedAndTheRunGoesOn) {
  Register(EventSourceModule());
  HostRun run = RunScript(
      "var source = new ActiveXObject(\"SendwellTest.EventSource\");\n"
      "source.attachEvent(\"Pong\", function () {\n"
      "  null.boom;\n"
      "});\n"
      "source.attachEvent(\"Pong\", function () { console.log(\"second handler\"); });\n"
      "source.Pong();\n"
      "console.log(\"after the event\");\n");
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_EQ(run.out, "second handler\nafter the event\n");
  EXPECT_TRUE(HasLineStartingWith(run.err, dir_.path() + "/page.js:3: TypeError")) << run;
}

// ---- Ending a run

TEST_F(HostTest, ScriptErrorsPrintTheLineAndFailTheRun) {
  struct Case {
    const char* script;
    const char* where;
  } cases[] = {
      {"var a = 1;\nvar b = 2;\nvar c = \"unterminated\n;\n", "page.js:3: SyntaxError"},
      {"var a = 1;\nthrow new Error(\"broken\");\n", "page.js:2: Error: broken"},
      {"var a = 1;\n\nfunction f() {\n  throw \"plain text\";\n}\nf();\n", "page.js:4: plain text"},
      {"var c = new ActiveXObject(\"SENDWELL.SendwellCtrl.2\");\n\nc.Nope = 1;\n",
       "page.js:3: Error: 'Nope'"},
  };
  for (const Case& c : cases) {
    HostRun run = RunScript(std::string(c.script) + "console.log(\"not reached\");\n");
    EXPECT_EQ(run.exitCode, 1) << c.script << "\n" << run;
    EXPECT_TRUE(HasLineStartingWith(run.err, dir_.path() + "/" + c.where)) << c.where << "\n"
                                                                           << run;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(HostTest, HostExitEndsTheRunWithItsCode) {
  Register(EventSourceModule());
  struct Case {
    const char* script;
    int code;
  } cases[] = {
      {"host.exit(3);", 3},
      {"host.exit();", 0},
      {"try { host.exit(4); } catch (e) {}\nnew ActiveXObject(\"SENDWELL.SendwellCtrl.2\");", 4},
      {"var s = new ActiveXObject(\"SendwellTest.EventSource\");\n"
       "s.attachEvent(\"Ping\", function () { host.exit(5); });\ns.Ping();",
       5},
      {"user.answer(\"Sendwell Control Properties\", function (win) { host.exit(6); });\n"
       "page.properties(new ActiveXObject(\"SENDWELL.SendwellCtrl.2\"));",
       6},
      {"host.exit(256);", 1},
  };
  for (const Case& c : cases) {
    HostRun run = RunScript(std::string(c.script) + "\nconsole.log(\"not reached\");\n");
    EXPECT_EQ(run.exitCode, c.code) << c.script << "\n" << run;
    EXPECT_EQ(run.out.find("not reached"), std::string::npos) << c.script << "\n" << run;
  }
}

// ---- The page and the scripted user

TEST_F(HostTest, PageShowsTheControlAndTheUserAnswersItsWindows) {
  HostRun run = RunWithControl(
      "var tabs = " + std::to_string(kPropertyFrameTabId) + ";\n" +
      "var ui = {IDC_STATIC: " + std::to_string(ui::IDC_STATIC) + "};\n" +
      "page.background = \"#102030\";\n"
      "console.log(page.background);\n"
      "page.embed(ctrl, 120, 40);\n"
      "console.log(page.pixel(ctrl, 0, 0));\n"
      "ctrl.Bkgd = \"#336699\";\n"
      "console.log(page.pixel(ctrl, 119, 39));\n"
      "var kept;\n"
      "user.answer(\"Sendwell Control Properties\", function (win) {\n"
      "  kept = win;\n"
      "  console.log(win.title, win.isOpen, win.enabled(1), win.text(1));\n"
      "  console.log(JSON.stringify(win.items(tabs)), win.selected(tabs), win.visible(1),\n"
      "              win.checked(1));\n"
      "  win.select(tabs, 0);\n"
      "  win.setText(ui.IDC_STATIC, \"typed\");\n"
      "  console.log(win.text(ui.IDC_STATIC));\n"
      "  console.log(JSON.stringify(win.progress(1)));  // a button: no bar\n"
      "  win.after(250, function () { win.key(\"Escape\"); });\n"
      "});\n"
      "page.properties(ctrl);\n"
      "console.log(kept.isOpen);\n"
      "try { kept.click(1); } catch (e) { console.log(e.message); }\n"
      "var log = user.log;\n"
      "console.log(log.length, log[0].kind, log[0].title, log[0].owner, log[0].result);\n");
  ASSERT_EQ(run.exitCode, 0) << run;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 10u) << run;
  EXPECT_EQ(lines[0], "#102030");
  EXPECT_EQ(lines[1], "#FFFFFF");
  EXPECT_EQ(lines[2], "#336699");
  EXPECT_EQ(lines[3], "Sendwell Control Properties true true OK");
  EXPECT_EQ(lines[4], "[\"General\"] 0 true false");
  EXPECT_EQ(lines[5], "typed");
  EXPECT_EQ(lines[6], "{\"low\":0,\"high\":0,\"pos\":0}");
  EXPECT_EQ(lines[7], "false");
  EXPECT_EQ(lines[8], "win.click: the window 'Sendwell Control Properties' has closed");
  EXPECT_EQ(lines[9], "1 dialog Sendwell Control Properties control 2");
}

// The second window may open where the first one was; the first one's win
// must not act on it.
TEST_F(HostTest, AClosedWindowStaysClosedWhenAnotherTakesItsPlace) {
  HostRun run = RunWithControl(
      "var first;\n"
      "user.answer(\"Sendwell Control Properties\", function (win) {\n"
      "  first = win;\n"
      "  win.key(\"Escape\");\n"
      "});\n"
      "user.answer(\"Sendwell Control Properties\", function (win) {\n"
      "  console.log(first.isOpen);\n"
      "  try { first.click(1); } catch (e) { console.log(e.message); }\n"
      "  console.log(win.isOpen);\n"
      "  win.key(\"Escape\");\n"
      "});\n"
      "page.properties(ctrl);\n"
      "page.properties(ctrl);\n"
      "console.log(JSON.stringify(user.log.map(function (e) { return e.result; })));\n");
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out,
            "false\n"
            "win.click: the window 'Sendwell Control Properties' has closed\n"
            "true\n"
            "[2,2]\n");
}

TEST_F(HostTest, UserDropsAndClicksOnTheControlWindow) {
  Register(EventSourceModule());
  HostRun run = RunScript(
      "var source = new ActiveXObject(\"SendwellTest.EventSource\");\n"
      "page.embed(source, 80, 20);\n"
      "user.drop(source, [\"/data/b.pdf\", \"/data/M\u00FCller.pdf\"]);\n"
      "user.click(source);\n"
      "console.log(source.Dropped);\n"
      "console.log(source.Clicked);\n");
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out, "/data/b.pdf|/data/M\xC3\xBCller.pdf\n40,10\n");
}

TEST_F(HostTest, AWindowNobodyAnswersFailsTheRunAfterTheScriptEnds) {
  HostRun run = RunWithControl("page.properties(ctrl);\nconsole.log(\"after\");\n");
  EXPECT_EQ(run.exitCode, 1) << run;
  EXPECT_EQ(run.out, "after\n");
  EXPECT_NE(run.err.find("'Sendwell Control Properties' was left open"), std::string::npos) << run;
}

// Scripts may name a dialog's controls as the module's resources do. The
// names arrive with the module's first control and stay the host's own when
// the script reuses the name `ids`.
TEST_F(HostTest, IdsNameTheControlsOfTheModulesDialogs) {
  std::string document = dir_.path() + "/report.txt";
  WriteFile(document, "text");
  std::string create = "new ActiveXObject(\"" + std::string(kControlProgID) + "\");\n";
  std::string script = "console.log(JSON.stringify(ids));\nvar ctrl = " + create;
  script +=
      "console.log(ids.FileList.Send, ids.OverwritePrompt.OverwriteAll, ids.Standby.Progress);\n"
      "page.embed(ctrl, 120, 40);\n"
      "ctrl.SubAcct = \"sub\";\n"
      "ctrl.Limit = 10;\n"
      "user.answer(\"Sendwell File List\", function (win) {\n"
      "  console.log(win.text(ids.FileList.FileCount), win.items(ids.FileList.Files).length);\n"
      "  win.click(ids.FileList.Cancel);\n"
      "});\n"
      "user.drop(ctrl, [host.args[0]]);\n"
      "console.log(ctrl.GetFileCount());\n"
      "ids = {};\n";
  script += "var again = " + create + "console.log(JSON.stringify(ids));\n";
  HostRun run = RunScript(script, {document});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out, "{}\n5 224 203\n1 1\n0\n{}\n");
}

// What the person did and saw, on stderr as it happens: a drop the control
// ignores, one over the limit, a path that is gone, the file list, a
// cancelled folder chooser.
TEST_F(HostTest, TracePrintsEachWindowAsItOpensAndWhatAnsweredIt) {
  std::string document = dir_.path() + "/report.txt";
  WriteFile(document, "text");
  std::string script =
      "page.embed(ctrl, 120, 40);\n"
      "user.drop(ctrl, [\"" +
      document +
      "\"]);  // no sub-account: ignored\n"
      "ctrl.SubAcct = \"sub\";\n"
      "ctrl.Limit = 0;\n"
      "user.drop(ctrl, [\"" +
      document +
      "\"]);\n"
      "ctrl.Limit = 10;\n"
      "user.answer(\"Sendwell File List\", function (win) { win.click(1); });\n"
      "user.drop(ctrl, [\"" +
      document + "\", \"" + dir_.path() +
      "/gone.txt\"]);\n"
      "user.chooseFolder(null);\n"
      "ctrl.RecvFile();\n";
  HostRun plain = RunWithControl(script);
  ASSERT_EQ(plain.exitCode, 0) << plain;
  EXPECT_EQ(plain.err, "");

  std::string path = dir_.path() + "/traced.js";
  WriteFile(path,
            "var ctrl = new ActiveXObject(\"" + std::string(kControlProgID) + "\");\n" + script);
  HostRun traced = RunHost({"--headless", "--trace", path});
  ASSERT_EQ(traced.exitCode, 0) << traced;
  EXPECT_EQ(traced.out, plain.out);
  std::string gone = dir_.path() + "/gone.txt";
  std::vector<std::string> expected = {
      "trace: the user drops 1 file(s) on the control: " + document,
      "trace: the user drops 1 file(s) on the control: " + document,
      "trace: message box \"Kelmarsh Sendwell\" opens (icon none, owner control): Account MB "
      "limit exceeded, files rejected.",
      "trace: message box \"Kelmarsh Sendwell\" closed with OK (no answer was queued for it)",
      "trace: the user drops 2 file(s) on the control: " + document + ", " + gone,
      "trace: beep",
      "trace: dialog \"Sendwell File List\" opens (owner none)",
      "trace: dialog \"Sendwell File List\" closed with 1 (answered by the script)",
  };
  std::vector<std::string> lines = Lines(traced.err);
  ASSERT_GE(lines.size(), expected.size() + 2) << traced;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << traced;
  EXPECT_TRUE(lines[expected.size()].starts_with(
      "trace: folder chooser \"Select a folder to download into:\" opens at "))
      << traced;
  EXPECT_EQ(lines[expected.size() + 1], "trace: folder chooser cancelled by the script") << traced;
}

// ---- host and console

TEST_F(HostTest, ScriptSeesItsArgumentsAndEnvironment) {
  HostRun run = RunScript(
      "console.log(JSON.stringify(host.args));\nconsole.log(host.env.SENDWELL_HOST_TEST);\n",
      {"one", "two words", "--headless"}, {{"SENDWELL_HOST_TEST", "M\xC3\xBCller"}});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out, "[\"one\",\"two words\",\"--headless\"]\nM\xC3\xBCller\n");
}

TEST_F(HostTest, ConsoleLogSeparatesValuesAndWritesObjectsAsJson) {
  HostRun run = RunWithControl(
      "ctrl.Acct = \"\\uD83D\\uDE00\";\n"
      "console.log(\"text\", 1, 2.5, true, null, undefined, {a: [1, \"b\"]}, [3], ctrl,\n"
      "            new Error(\"e\"), ctrl.Acct, ctrl.Acct.length);\n"
      "console.log();\n");
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.out,
            "text 1 2.5 true null undefined {\"a\":[1,\"b\"]} [3] [object SENDWELL.SendwellCtrl.2] "
            "Error: e \xF0\x9F\x98\x80 2\n\n");
}

TEST_F(HostTest, ExamplePropertiesScriptRunsToItsEnd) {
  HostRun run = RunHost({std::string(SENDWELL_SOURCE_DIR) + "/examples/properties.js"});
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(HasLineStartingWith(run.out, "Bkgd")) << run;
  EXPECT_TRUE(HasLineStartingWith(run.out, "GetFileCount() = 0")) << run;
  EXPECT_TRUE(HasLineStartingWith(run.out, "Done.")) << run;
}

// Headless nobody sees the page, so the example must not ask to close it.
TEST_F(HostTest, ExamplePageWindowSaysNothingIsShownWithoutADisplay) {
  std::string script = std::string(SENDWELL_SOURCE_DIR) + "/examples/page_window.js";
  const std::vector<std::string> cases[] = {{"--headless", script}, {script}};
  for (const auto& args : cases) {
    HostRun run = RunHost(args, {{"DISPLAY", ""}});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_TRUE(HasLineStartingWith(run.out, "No display: nothing is shown")) << run;
    EXPECT_EQ(run.out.find("close the page window"), std::string::npos) << run;
  }
  EXPECT_EQ(RunScript("console.log(page.shown);").out, "false\n");
}

}  // namespace
