#include "bridge/admin.h"

#include <errno.h>

#include <iostream>
#include <string>
#include <vector>

#include "bridge/doctor.h"
#include "bridge/origin_policy.h"

namespace {

// The eligible spelling a person most likely meant, "" when none is near.
std::string Suggestion(const std::string& origin) {
  std::string guess = origin;
  while (!guess.empty() && guess.back() == '/') guess.pop_back();
  for (char& c : guess) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return guess != origin && IsEligibleOrigin(guess) ? guess : "";
}

int ChangeAnswer(const BridgeCommand& command, std::ostream& out, std::ostream& err) {
  const std::string& origin = command.origin;
  if (command.mode != BridgeCommand::Mode::kForget && !IsEligibleOrigin(origin)) {
    err << "sendwell-bridge: " << origin << " is not an origin Sendwell can allow: give "
        << "https://host[:port], or http://localhost, http://127.0.0.1 or http://[::1] with an "
        << "optional port, in lower case, without a path or a trailing slash\n";
    if (std::string guess = Suggestion(origin); !guess.empty()) {
      err << "  did you mean " << guess << "?\n";
    }
    return kAdminUsage;
  }
  LONG result;
  std::string done;
  switch (command.mode) {
    case BridgeCommand::Mode::kAllow:
      result = RememberAnswer(origin, true);
      done = origin + " may use Sendwell";
      break;
    case BridgeCommand::Mode::kDeny:
      result = RememberAnswer(origin, false);
      done = origin + " may not use Sendwell";
      break;
    default:
      result = ForgetAnswer(origin);
      if (result == ERROR_FILE_NOT_FOUND) {
        out << "nothing was remembered for " << origin << "\n";
        return kAdminSucceeded;
      }
      done = origin + " will be asked about again";
      break;
  }
  if (result != ERROR_SUCCESS) {
    err << "sendwell-bridge: cannot change the registry store " << RegistryStore::DefaultPath()
        << " (error " << result << ")\n";
    return kAdminFailed;
  }
  out << done << "\n";
  return kAdminSucceeded;
}

int ListOrigins(std::ostream& out, std::ostream& err) {
  std::vector<RememberedOrigin> answers;
  if (LONG result = RememberedAnswers(&answers); result != ERROR_SUCCESS) {
    err << "sendwell-bridge: cannot read the registry store " << RegistryStore::DefaultPath()
        << " (error " << result << ")\n";
    return kAdminFailed;
  }
  if (answers.empty()) out << "no origin has been allowed or denied yet\n";
  for (const RememberedOrigin& a : answers) {
    out << a.origin << " " << (a.allowed ? "allowed" : "denied") << "\n";
  }
  return kAdminSucceeded;
}

int InstallInto(const BridgeCommand& command, const InstallEnvironment& env, std::ostream& out,
                std::ostream& err) {
  std::string error;
  ManifestForm form = command.firefox ? ManifestForm::kFirefox : ManifestForm::kChromium;
  const std::string& bridge = command.bridgePath.empty() ? env.bridgePath : command.bridgePath;
  if (!WriteManifest(command.folder, form, bridge, &error)) {
    err << "sendwell-bridge: " << error << "\n";
    return kAdminFailed;
  }
  out << "wrote " << ManifestPath(command.folder) << "\n";
  return kAdminSucceeded;
}

int Install(const BridgeCommand& command, const InstallEnvironment& env, std::ostream& out,
            std::ostream& err) {
  int written = 0;
  bool failed = false;
  for (const BrowserInfo& browser : KnownBrowsers(env)) {
    BrowserPresence presence = FindBrowser(browser, env);
    if (!presence.found()) {
      if (presence.sandbox != Sandbox::kNone) {
        out << browser.name << ": only in a sandbox it cannot leave (" << presence.sandboxAt
            << "); skipped, see sendwell-bridge --doctor\n";
      } else {
        out << browser.name << ": not found, skipped\n";
      }
      continue;
    }
    const std::string& folder = command.system ? browser.systemFolder : browser.userFolder;
    std::string error;
    int number = 0;
    if (!WriteManifest(folder, browser.form, env.bridgePath, &error, &number)) {
      err << browser.name << ": " << error << "\n";
      if (command.system && (number == EACCES || number == EPERM || number == EROFS)) {
        err << "  installing for everyone needs root: sudo sendwell-bridge --install --system\n";
      }
      failed = true;
      continue;
    }
    out << browser.name << ": wrote " << ManifestPath(folder) << "\n";
    ++written;
  }
  if (written == 0 && !failed) {
    err << "sendwell-bridge: no browser found; for one installed elsewhere, give its "
        << "NativeMessagingHosts folder to --install-into\n";
    return kAdminFailed;
  }
  return failed ? kAdminFailed : kAdminSucceeded;
}

int Uninstall(const BridgeCommand& command, const InstallEnvironment& env, std::ostream& out,
              std::ostream& err) {
  bool removed = false;
  bool failed = false;
  for (const BrowserInfo& browser : KnownBrowsers(env)) {
    const std::string& folder = command.system ? browser.systemFolder : browser.userFolder;
    std::string error;
    switch (RemoveManifest(folder, &error)) {
      case RemoveOutcome::kRemoved:
        out << browser.name << ": removed " << ManifestPath(folder) << "\n";
        removed = true;
        break;
      case RemoveOutcome::kAbsent:
        break;
      case RemoveOutcome::kNotOurs:
        out << browser.name << ": " << error << "\n";
        break;
      case RemoveOutcome::kFailed:
        err << browser.name << ": " << error << "\n";
        failed = true;
        break;
    }
  }
  if (!removed && !failed) out << "nothing to remove\n";
  return failed ? kAdminFailed : kAdminSucceeded;
}

}  // namespace

int RunBridgeAdmin(const BridgeCommand& command) {
  return RunBridgeAdmin(command, InstallEnvironment::FromProcess(), std::cout, std::cerr);
}

int RunBridgeAdmin(const BridgeCommand& command, const InstallEnvironment& env, std::ostream& out,
                   std::ostream& err) {
  using Mode = BridgeCommand::Mode;
  switch (command.mode) {
    case Mode::kAllow:
    case Mode::kDeny:
    case Mode::kForget:
      return ChangeAnswer(command, out, err);
    case Mode::kOrigins:
      return ListOrigins(out, err);
    case Mode::kInstallInto:
      return InstallInto(command, env, out, err);
    case Mode::kInstall:
      return Install(command, env, out, err);
    case Mode::kUninstall:
      return Uninstall(command, env, out, err);
    case Mode::kDoctor:
      return RunDoctor(env, out) ? kAdminSucceeded : kAdminFailed;
    case Mode::kHelp:
      out << kBridgeUsage;
      return kAdminSucceeded;
    case Mode::kVersion:
      out << "sendwell-bridge " << SENDWELL_VERSION << "\nnative messaging host " << kNativeHostName
          << " for " << kExtensionOrigin << " and " << kGeckoExtensionId << "\n";
      return kAdminSucceeded;
    case Mode::kServe:
      break;
  }
  err << "sendwell-bridge: serving a browser is not an administration command\n";
  return kAdminUsage;
}
