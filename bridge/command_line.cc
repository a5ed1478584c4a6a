#include "bridge/command_line.h"

#include <algorithm>

const char kBridgeUsage[] =
    "usage: sendwell-bridge --install [--system]\n"
    "       sendwell-bridge --uninstall [--system]\n"
    "       sendwell-bridge --install-into DIR [--firefox] [--path BRIDGE]\n"
    "       sendwell-bridge --doctor\n"
    "       sendwell-bridge --allow ORIGIN | --deny ORIGIN | --forget ORIGIN\n"
    "       sendwell-bridge --origins\n"
    "       sendwell-bridge --help | --version\n"
    "  --install       register the bridge with every browser found, for you\n"
    "                  (--system: for everyone; needs root)\n"
    "  --uninstall     remove what --install wrote\n"
    "  --install-into  write the browser's manifest into DIR (a profile's\n"
    "                  NativeMessagingHosts folder); --firefox: Firefox's form;\n"
    "                  --path: name BRIDGE, where a package installs it\n"
    "  --doctor        say, for each browser, whether it can start the bridge\n"
    "  --allow, --deny remember that pages of ORIGIN (https://host[:port]) may,\n"
    "                  or may not, use Sendwell; --forget asks again next time\n"
    "  --origins       list the remembered answers\n"
    "A browser starts the bridge itself, with its extension's origin.\n";

namespace {

constexpr char kChromiumCallerPrefix[] = "chrome-extension://";

bool IsAllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Chromium adds --parent-window=N on some systems; nothing else follows.
bool ParseChromiumServe(const std::vector<std::string>& args, BridgeCommand* command,
                        std::string* error) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string prefix = "--parent-window=";
    if (!args[i].starts_with(prefix) || !IsAllDigits(args[i].substr(prefix.size()))) {
      *error = "unexpected argument " + args[i] + " after the extension's origin";
      return false;
    }
  }
  command->mode = BridgeCommand::Mode::kServe;
  command->caller = args[0];
  return true;
}

}  // namespace

bool ParseBridgeCommandLine(const std::vector<std::string>& args, BridgeCommand* command,
                            std::string* error) {
  *command = BridgeCommand();
  if (args.empty()) {
    *error = "no command given";
    return false;
  }
  const std::string& first = args[0];
  using Mode = BridgeCommand::Mode;
  if (first.starts_with(kChromiumCallerPrefix)) return ParseChromiumServe(args, command, error);
  // Firefox: the manifest's absolute path, then the extension's id.
  if (first.starts_with("/") && first.ends_with(".json")) {
    if (args.size() != 2 || args[1].empty()) {
      *error = "a browser's manifest path must be followed by the extension's id only";
      return false;
    }
    command->mode = Mode::kServe;
    command->caller = args[1];
    return true;
  }

  struct Simple {
    const char* option;
    Mode mode;
  };
  static const Simple kNoArgument[] = {{"--origins", Mode::kOrigins},
                                       {"--doctor", Mode::kDoctor},
                                       {"--help", Mode::kHelp},
                                       {"-h", Mode::kHelp},
                                       {"--version", Mode::kVersion}};
  for (const Simple& s : kNoArgument) {
    if (first != s.option) continue;
    if (args.size() != 1) {
      *error = first + " takes no arguments";
      return false;
    }
    command->mode = s.mode;
    return true;
  }
  static const Simple kOrigin[] = {
      {"--allow", Mode::kAllow}, {"--deny", Mode::kDeny}, {"--forget", Mode::kForget}};
  for (const Simple& s : kOrigin) {
    if (first != s.option) continue;
    if (args.size() != 2 || args[1].empty()) {
      *error = first + " takes exactly one origin";
      return false;
    }
    command->mode = s.mode;
    command->origin = args[1];
    return true;
  }
  if (first == "--install" || first == "--uninstall") {
    if (args.size() > 2 || (args.size() == 2 && args[1] != "--system")) {
      *error = first + " takes only --system";
      return false;
    }
    command->mode = first == "--install" ? Mode::kInstall : Mode::kUninstall;
    command->system = args.size() == 2;
    return true;
  }
  if (first == "--install-into") {
    if (args.size() < 2 || args[1].empty() || args[1].starts_with("--")) {
      *error = "--install-into takes a folder, then optionally --firefox and --path BRIDGE";
      return false;
    }
    command->mode = Mode::kInstallInto;
    command->folder = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
      if (args[i] == "--firefox" && !command->firefox) {
        command->firefox = true;
      } else if (args[i] == "--path" && command->bridgePath.empty() && i + 1 < args.size() &&
                 args[i + 1].starts_with("/")) {
        command->bridgePath = args[++i];
      } else {
        *error =
            "--install-into takes a folder, then optionally --firefox and --path BRIDGE "
            "(an absolute path)";
        return false;
      }
    }
    return true;
  }
  *error = first.starts_with("-") ? "unknown option " + first : "unexpected argument " + first;
  return false;
}
