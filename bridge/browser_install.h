// Registering the bridge with browsers: the native messaging manifest each
// browser reads to learn which program serves "org.sendwell.bridge", the
// folders each browser reads it from, and how to tell a browser is there.
//
// A manifest is DIR/org.sendwell.bridge.json naming the bridge by its
// absolute path and the one extension allowed to start it (by origin for
// the Chromium family, by id for Firefox). It is written whole or not at all
// (a temporary file renamed over it), readable by everyone (0644), with the
// folders above it created as needed. Removal touches only a manifest that
// names our host. Nothing here keeps state; every call looks afresh.
#ifndef SENDWELL_BRIDGE_BROWSER_INSTALL_H_
#define SENDWELL_BRIDGE_BROWSER_INSTALL_H_

#include <string>
#include <vector>

constexpr char kNativeHostName[] = "org.sendwell.bridge";
// Fixed by the key in extension/manifest.json.
constexpr char kExtensionOrigin[] = "chrome-extension://nfjeohmglppjldafdneflgohmfchfoin/";
constexpr char kGeckoExtensionId[] = "sendwell@sendwell.org";

enum class ManifestForm { kChromium, kFirefox };

// The world as the installer sees it. Production reads it from the process
// (FromProcess); tests build one in a temporary folder.
struct InstallEnvironment {
  std::string home;
  std::string configHome;  // $XDG_CONFIG_HOME, else home/.config
  std::string path;        // $PATH
  // Prefixed to every system-wide path (/etc, /usr, /snap, /var): "" but in
  // tests.
  std::string systemRoot;
  std::string bridgePath;  // the running bridge, absolute

  static InstallEnvironment FromProcess();
};

struct BrowserInfo {
  std::string name;  // as people call it: "Chromium", "Firefox"
  ManifestForm form = ManifestForm::kChromium;
  std::vector<std::string> executables;  // names looked for on PATH
  std::string configFolder;              // per-user settings; exists once it has run
  std::string userFolder;                // per-user manifests
  std::string systemFolder;              // system-wide manifests
  std::string snap;                      // the snap's name, "" when there is none
  std::string flatpak;                   // the flatpak's application id
};

// Chromium, Chrome, Brave, Edge, Vivaldi and Firefox, in that order.
std::vector<BrowserInfo> KnownBrowsers(const InstallEnvironment& env);

enum class Sandbox { kNone, kSnap, kFlatpak };

struct BrowserPresence {
  // Installed outside a sandbox: how we know ("/usr/bin/chromium", or its
  // settings folder), "" when not.
  std::string foundAt;
  // Also (or only) installed in a sandbox that cannot start the bridge:
  // where we saw it.
  Sandbox sandbox = Sandbox::kNone;
  std::string sandboxAt;
  bool found() const { return !foundAt.empty(); }
};

// An executable on PATH outside a snap, or the per-user settings folder,
// counts as the browser being there; a snap or flatpak of it is reported
// apart, since it cannot start a host outside its sandbox.
BrowserPresence FindBrowser(const BrowserInfo& browser, const InstallEnvironment& env);

std::string ManifestPath(const std::string& folder);
std::string ManifestText(ManifestForm form, const std::string& bridgePath);
// False with a readable reason (naming the path) and the errno when it
// could not be written; whatever was there before is then left as it was.
bool WriteManifest(const std::string& folder, ManifestForm form, const std::string& bridgePath,
                   std::string* error, int* errorNumber = nullptr);

enum class ManifestState {
  kMissing,
  kReady,
  kUnreadable,      // not a JSON object, or cannot be read
  kNotOurs,         // another host's name
  kWrongType,       // not "stdio"
  kBridgeMissing,   // its path is not an executable file
  kOtherBridge,     // an executable, but not the running bridge
  kWrongExtension,  // does not let the Sendwell extension start it
};
struct ManifestCheck {
  ManifestState state = ManifestState::kMissing;
  std::string detail;  // what is wrong, for a person
};
ManifestCheck CheckManifest(const std::string& folder, ManifestForm form,
                            const std::string& bridgePath);

enum class RemoveOutcome { kRemoved, kAbsent, kNotOurs, kFailed };
RemoveOutcome RemoveManifest(const std::string& folder, std::string* error);

#endif  // SENDWELL_BRIDGE_BROWSER_INSTALL_H_
