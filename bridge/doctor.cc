#include "bridge/doctor.h"

#include <string>
#include <vector>

namespace {

std::string SandboxAdvice(const BrowserInfo& browser, const BrowserPresence& presence) {
  std::string kind = presence.sandbox == Sandbox::kSnap ? "snap" : "flatpak";
  return "  " + browser.name + " is also installed as a " + kind + " (" + presence.sandboxAt +
         "). A " + kind + " browser cannot start programs outside its sandbox, so it can never " +
         "reach the bridge. Use " + browser.name + " from your distribution's own package (a " +
         ".deb or .rpm, not a " + kind + ") for pages that use Sendwell.\n";
}

}  // namespace

bool RunDoctor(const InstallEnvironment& env, std::ostream& out) {
  out << "sendwell-bridge at " << env.bridgePath << "\n";
  std::vector<std::string> ready;
  for (const BrowserInfo& browser : KnownBrowsers(env)) {
    BrowserPresence presence = FindBrowser(browser, env);
    if (!presence.found()) {
      if (presence.sandbox == Sandbox::kNone) {
        out << browser.name << ": not found\n";
        continue;
      }
      out << browser.name << ": found only in a sandbox\n" << SandboxAdvice(browser, presence);
      continue;
    }
    out << browser.name << ": found (" << presence.foundAt << ")\n";
    bool sound = false;
    bool any = false;
    for (const std::string& folder : {browser.userFolder, browser.systemFolder}) {
      ManifestCheck check = CheckManifest(folder, browser.form, env.bridgePath);
      if (check.state == ManifestState::kMissing) continue;
      any = true;
      if (check.state == ManifestState::kReady) {
        sound = true;
        out << "  manifest " << check.detail << ": ready\n";
      } else {
        out << "  problem: " << check.detail << "; run sendwell-bridge --install to rewrite it\n";
      }
    }
    if (!any) {
      out << "  no manifest in " << browser.userFolder << " or " << browser.systemFolder
          << ": run sendwell-bridge --install\n";
    }
    if (presence.sandbox != Sandbox::kNone) out << SandboxAdvice(browser, presence);
    if (sound) ready.push_back(browser.name);
  }
  if (ready.empty()) {
    out << "No browser can start the bridge yet.\n";
    return false;
  }
  std::string names;
  for (const std::string& name : ready) names += (names.empty() ? "" : ", ") + name;
  out << "Ready: " << names << "\n";
  return true;
}
