// The host's command line:
//
//   sendwell-host --register MODULE
//   sendwell-host --unregister MODULE
//   sendwell-host --about MODULE
//   sendwell-host [--headless] [--trace] SCRIPT.js [ARGS...]
//   sendwell-host --version | --help
//
// Options come before the script, in any order; everything after the
// script's path belongs to the script (host.args). --trace prints on
// stderr what the scripted user does and every window, message box, beep
// and chooser as it opens and closes.
#ifndef SENDWELL_HOST_COMMAND_LINE_H_
#define SENDWELL_HOST_COMMAND_LINE_H_

#include <string>
#include <vector>

struct HostCommand {
  enum class Mode { kRegister, kUnregister, kAbout, kRunScript, kHelp, kVersion };
  Mode mode = Mode::kHelp;
  std::string modulePath;  // kRegister, kUnregister, kAbout
  bool headless = false;   // kRunScript
  bool trace = false;      // kRunScript
  std::string scriptPath;
  std::vector<std::string> scriptArgs;
};

extern const char kHostUsage[];

// False with the reason when the command line is not one of the forms.
bool ParseCommandLine(const std::vector<std::string>& args, HostCommand* command,
                      std::string* error);

#endif  // SENDWELL_HOST_COMMAND_LINE_H_
