#include "host/command_line.h"

#include <gtest/gtest.h>

namespace {

using Mode = HostCommand::Mode;

struct Accepted {
  std::vector<std::string> args;
  Mode mode;
  std::string modulePath;
  bool headless;
  bool trace;
  std::string scriptPath;
  std::vector<std::string> scriptArgs;
};

TEST(CommandLineTest, AcceptsEachForm) {
  const Accepted cases[] = {
      {{"--register", "b/SendwellNewGUI.OCX"},
       Mode::kRegister,
       "b/SendwellNewGUI.OCX",
       false,
       false,
       "",
       {}},
      {{"--unregister", "m.OCX"}, Mode::kUnregister, "m.OCX", false, false, "", {}},
      {{"--about", "m.OCX"}, Mode::kAbout, "m.OCX", false, false, "", {}},
      {{"page.js"}, Mode::kRunScript, "", false, false, "page.js", {}},
      {{"--headless", "page.js", "a", "--headless", "-x"},
       Mode::kRunScript,
       "",
       true,
       false,
       "page.js",
       {"a", "--headless", "-x"}},
      {{"--trace", "page.js", "--trace"},
       Mode::kRunScript,
       "",
       false,
       true,
       "page.js",
       {"--trace"}},
      {{"--trace", "--headless", "page.js"}, Mode::kRunScript, "", true, true, "page.js", {}},
      {{"--help"}, Mode::kHelp, "", false, false, "", {}},
      {{"--version"}, Mode::kVersion, "", false, false, "", {}},
  };
  for (const Accepted& c : cases) {
    HostCommand command;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, &command, &error)) << c.args[0] << ": " << error;
    EXPECT_EQ(command.mode, c.mode) << c.args[0];
    EXPECT_EQ(command.modulePath, c.modulePath) << c.args[0];
    EXPECT_EQ(command.headless, c.headless) << c.args[0];
    EXPECT_EQ(command.trace, c.trace) << c.args[0];
    EXPECT_EQ(command.scriptPath, c.scriptPath) << c.args[0];
    EXPECT_EQ(command.scriptArgs, c.scriptArgs) << c.args[0];
  }
}

TEST(CommandLineTest, RefusesWhatIsNotAForm) {
  const std::vector<std::string> cases[] = {
      {},
      {"--register"},
      {"--register", "a.OCX", "b.OCX"},
      {"--about"},
      {"--headless"},
      {"--window", "page.js"},
      {"--trace"},
      {"--trace", "--register", "m.OCX"},
  };
  for (const auto& args : cases) {
    HostCommand command;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, &command, &error)) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
