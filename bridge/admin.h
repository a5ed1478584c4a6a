// Carrying out sendwell-bridge's administration commands (every mode but
// kServe): origins, installing, uninstalling, the doctor, help and version.
// Each prints what it did, a line at a time, and returns the exit code.
#ifndef SENDWELL_BRIDGE_ADMIN_H_
#define SENDWELL_BRIDGE_ADMIN_H_

#include <ostream>

#include "bridge/browser_install.h"
#include "bridge/command_line.h"

constexpr int kAdminSucceeded = 0;
constexpr int kAdminFailed = 1;
constexpr int kAdminUsage = 2;

// On the process's own environment, stdout and stderr.
int RunBridgeAdmin(const BridgeCommand& command);
// Results go to `out`, failures and refusals to `err`.
int RunBridgeAdmin(const BridgeCommand& command, const InstallEnvironment& env, std::ostream& out,
                   std::ostream& err);

#endif  // SENDWELL_BRIDGE_ADMIN_H_
