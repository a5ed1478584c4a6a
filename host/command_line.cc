#include "host/command_line.h"

const char kHostUsage[] =
    "usage: sendwell-host --register MODULE\n"
    "       sendwell-host --unregister MODULE\n"
    "       sendwell-host --about MODULE\n"
    "       sendwell-host [--headless] [--trace] SCRIPT.js [ARGS...]\n"
    "       sendwell-host --version\n"
    "  --headless  run without windows: the script's user answers every window\n"
    "  --trace     print on stderr each drop and click of the user, and each\n"
    "              window, message box, beep and chooser as it opens and what\n"
    "              answered it\n";

bool ParseCommandLine(const std::vector<std::string>& args, HostCommand* command,
                      std::string* error) {
  *command = HostCommand();
  if (args.empty()) {
    *error = "no script or command given";
    return false;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h" || first == "--version") {
    if (args.size() != 1) {
      *error = first + " takes no arguments";
      return false;
    }
    command->mode = first == "--version" ? HostCommand::Mode::kVersion : HostCommand::Mode::kHelp;
    return true;
  }
  if (first == "--register" || first == "--unregister" || first == "--about") {
    if (args.size() != 2) {
      *error = first + " takes exactly one module path";
      return false;
    }
    command->mode = first == "--register"     ? HostCommand::Mode::kRegister
                    : first == "--unregister" ? HostCommand::Mode::kUnregister
                                              : HostCommand::Mode::kAbout;
    command->modulePath = args[1];
    return true;
  }
  size_t next = 0;
  for (; next < args.size() && args[next].starts_with("--"); ++next) {
    if (args[next] == "--headless") {
      command->headless = true;
    } else if (args[next] == "--trace") {
      command->trace = true;
    } else {
      *error = "unknown option " + args[next];
      return false;
    }
  }
  if (next == args.size()) {
    *error = "no script given";
    return false;
  }
  command->mode = HostCommand::Mode::kRunScript;
  command->scriptPath = args[next];
  command->scriptArgs.assign(args.begin() + static_cast<std::ptrdiff_t>(next) + 1, args.end());
  return true;
}
