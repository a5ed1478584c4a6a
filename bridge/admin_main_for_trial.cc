// A stand-in main for trying the administration commands until the bridge's
// own main serves browsers too; it refuses to serve.
#include <cstdio>
#include <string>
#include <vector>

#include "bridge/admin.h"
#include "bridge/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  BridgeCommand command;
  std::string error;
  if (!ParseBridgeCommandLine(args, &command, &error)) {
    fprintf(stderr, "sendwell-bridge: %s\n%s", error.c_str(), kBridgeUsage);
    return kAdminUsage;
  }
  return RunBridgeAdmin(command);
}
