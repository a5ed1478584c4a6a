// sendwell-bridge: the native messaging host through which a page in a web
// browser drives the control, and the commands that install it for the
// browsers and manage which sites may use it.
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/admin.h"
#include "bridge/command_line.h"
#include "bridge/serve_page.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  BridgeCommand command;
  std::string error;
  if (!ParseBridgeCommandLine(args, &command, &error)) {
    fprintf(stderr, "sendwell-bridge: %s\n%s", error.c_str(), kBridgeUsage);
    return kAdminUsage;
  }
  if (command.mode != BridgeCommand::Mode::kServe) return RunBridgeAdmin(command);
  return ServePage();
}
