#include "bridge/command_line.h"

#include <gtest/gtest.h>

namespace {

using Mode = BridgeCommand::Mode;

std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) out += (out.empty() ? "" : " ") + a;
  return out;
}

TEST(BridgeCommandLineTest, AcceptsWhatBrowsersAndPeopleRun) {
  struct Case {
    std::vector<std::string> args;
    BridgeCommand expected;
  };
  const Case cases[] = {
      {{"chrome-extension://nfjeohmglppjldafdneflgohmfchfoin/"},
       {Mode::kServe, "chrome-extension://nfjeohmglppjldafdneflgohmfchfoin/", "", "", false, false,
        ""}},
      {{"chrome-extension://nfjeohmglppjldafdneflgohmfchfoin/", "--parent-window=4711"},
       {Mode::kServe, "chrome-extension://nfjeohmglppjldafdneflgohmfchfoin/", "", "", false, false,
        ""}},
      {{"/usr/lib/mozilla/native-messaging-hosts/org.sendwell.bridge.json",
        "sendwell@sendwell.org"},
       {Mode::kServe, "sendwell@sendwell.org", "", "", false, false, ""}},
      {{"--allow", "https://docs.example.com"},
       {Mode::kAllow, "", "https://docs.example.com", "", false, false, ""}},
      {{"--deny", "http://localhost:8080"},
       {Mode::kDeny, "", "http://localhost:8080", "", false, false, ""}},
      {{"--forget", "https://a.example"},
       {Mode::kForget, "", "https://a.example", "", false, false, ""}},
      {{"--origins"}, {Mode::kOrigins, "", "", "", false, false, ""}},
      {{"--install-into", "p/NativeMessagingHosts"},
       {Mode::kInstallInto, "", "", "p/NativeMessagingHosts", false, false, ""}},
      {{"--install-into", "p", "--firefox"}, {Mode::kInstallInto, "", "", "p", true, false, ""}},
      {{"--install-into", "p", "--path", "/usr/bin/sendwell-bridge", "--firefox"},
       {Mode::kInstallInto, "", "", "p", true, false, "/usr/bin/sendwell-bridge"}},
      {{"--install"}, {Mode::kInstall, "", "", "", false, false, ""}},
      {{"--install", "--system"}, {Mode::kInstall, "", "", "", false, true, ""}},
      {{"--uninstall"}, {Mode::kUninstall, "", "", "", false, false, ""}},
      {{"--uninstall", "--system"}, {Mode::kUninstall, "", "", "", false, true, ""}},
      {{"--doctor"}, {Mode::kDoctor, "", "", "", false, false, ""}},
      {{"--help"}, {Mode::kHelp, "", "", "", false, false, ""}},
      {{"-h"}, {Mode::kHelp, "", "", "", false, false, ""}},
      {{"--version"}, {Mode::kVersion, "", "", "", false, false, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    BridgeCommand command;
    std::string error;
    ASSERT_TRUE(ParseBridgeCommandLine(c.args, &command, &error)) << error;
    EXPECT_EQ(command.mode, c.expected.mode);
    EXPECT_EQ(command.caller, c.expected.caller);
    EXPECT_EQ(command.origin, c.expected.origin);
    EXPECT_EQ(command.folder, c.expected.folder);
    EXPECT_EQ(command.firefox, c.expected.firefox);
    EXPECT_EQ(command.system, c.expected.system);
    EXPECT_EQ(command.bridgePath, c.expected.bridgePath);
  }
}

TEST(BridgeCommandLineTest, RejectsEverythingElseWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"chrome-extension://id/", "--parent-window="}, "unexpected argument --parent-window="},
      {{"chrome-extension://id/", "--parent-window=1x"}, "unexpected argument"},
      {{"chrome-extension://id/", "--doctor"}, "unexpected argument --doctor"},
      {{"/p/org.sendwell.bridge.json"}, "followed by the extension's id"},
      {{"/p/org.sendwell.bridge.json", "id", "more"}, "followed by the extension's id"},
      {{"/p/org.sendwell.bridge.json", ""}, "followed by the extension's id"},
      {{"--allow"}, "--allow takes exactly one origin"},
      {{"--deny", "a", "b"}, "--deny takes exactly one origin"},
      {{"--allow", ""}, "--allow takes exactly one origin"},
      {{"--origins", "x"}, "--origins takes no arguments"},
      {{"--doctor", "--system"}, "--doctor takes no arguments"},
      {{"--install", "--firefox"}, "--install takes only --system"},
      {{"--uninstall", "--system", "--system"}, "--uninstall takes only --system"},
      {{"--install-into"}, "--install-into takes a folder"},
      {{"--install-into", "--firefox"}, "--install-into takes a folder"},
      {{"--install-into", "d", "--system"}, "--install-into takes a folder"},
      {{"--install-into", "d", "--path"}, "--install-into takes a folder"},
      {{"--install-into", "d", "--path", "bin/sendwell-bridge"}, "--install-into takes a folder"},
      {{"--serve"}, "unknown option --serve"},
      {{"page.js"}, "unexpected argument page.js"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    BridgeCommand command;
    std::string error;
    EXPECT_FALSE(ParseBridgeCommandLine(c.args, &command, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
