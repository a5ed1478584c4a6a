// sendwell-bridge's command line. A browser starts the bridge to serve one
// page connection, in its own form:
//
//   sendwell-bridge chrome-extension://ID/ [--parent-window=N]   (Chromium family)
//   sendwell-bridge /path/to/org.sendwell.bridge.json EXTENSION-ID   (Firefox)
//
// A person runs it to administer it:
//
//   sendwell-bridge --allow ORIGIN | --deny ORIGIN | --forget ORIGIN | --origins
//   sendwell-bridge --install-into DIR [--firefox] [--path BRIDGE]
//   sendwell-bridge --install [--system] | --uninstall [--system]
//   sendwell-bridge --doctor | --help | --version
#ifndef SENDWELL_BRIDGE_COMMAND_LINE_H_
#define SENDWELL_BRIDGE_COMMAND_LINE_H_

#include <string>
#include <vector>

struct BridgeCommand {
  enum class Mode {
    kServe,
    kAllow,
    kDeny,
    kForget,
    kOrigins,
    kInstallInto,
    kInstall,
    kUninstall,
    kDoctor,
    kHelp,
    kVersion
  };
  Mode mode = Mode::kHelp;
  // kServe: who started the bridge, as the browser said: the extension's
  // origin (Chromium family) or the extension's id (Firefox).
  std::string caller;
  std::string origin;    // kAllow, kDeny, kForget
  std::string folder;    // kInstallInto
  bool firefox = false;  // kInstallInto: Firefox's form of the manifest
  bool system = false;   // kInstall, kUninstall: the system-wide folders
  // kInstallInto: the bridge the manifest names, when not this one (a
  // package's manifests name where the package installs it).
  std::string bridgePath;
};

extern const char kBridgeUsage[];

// False with the reason when the command line is not one of the forms.
bool ParseBridgeCommandLine(const std::vector<std::string>& args, BridgeCommand* command,
                            std::string* error);

#endif  // SENDWELL_BRIDGE_COMMAND_LINE_H_
