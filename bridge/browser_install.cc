#include "bridge/browser_install.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

constexpr char kDescription[] = "Sendwell: lets web pages send and fetch documents";
// A manifest is a few hundred bytes; anything much larger is not ours.
constexpr std::streamsize kMaxManifestBytes = 64 * 1024;

std::string Getenv(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string out = resolved;
  free(resolved);
  return out;
}

// Creates `folder` and its parents, 0755 (less the umask).
bool MakeFolders(const std::string& folder, int* errorNumber) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      *errorNumber = errno;
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *errorNumber = ENOTDIR;
    return false;
  }
  return true;
}

bool ReadSmallFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return static_cast<std::streamsize>(text->size()) <= kMaxManifestBytes;
}

// The manifest in `folder` as JSON; false when it is not a readable object.
bool ReadManifest(const std::string& folder, nlohmann::json* manifest) {
  std::string text;
  if (!ReadSmallFile(ManifestPath(folder), &text)) return false;
  *manifest = nlohmann::json::parse(text, nullptr, false);
  return manifest->is_object();
}

bool ListHolds(const nlohmann::json& manifest, const char* key, const std::string& wanted) {
  auto it = manifest.find(key);
  if (it == manifest.end() || !it->is_array()) return false;
  for (const auto& item : *it) {
    if (item.is_string() && item.get<std::string>() == wanted) return true;
  }
  return false;
}

}  // namespace

InstallEnvironment InstallEnvironment::FromProcess() {
  InstallEnvironment env;
  env.home = Getenv("HOME");
  // Without a home, the password database's, rather than folders under "/".
  if (env.home.empty() || env.home[0] != '/') {
    const passwd* entry = getpwuid(getuid());
    env.home = entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
  }
  env.configHome = Getenv("XDG_CONFIG_HOME");
  // Relative values are to be ignored, as the base directory rules say.
  if (env.configHome.empty() || env.configHome[0] != '/') env.configHome = env.home + "/.config";
  env.path = Getenv("PATH");
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) env.bridgePath.assign(exe, static_cast<size_t>(n));
  return env;
}

std::vector<BrowserInfo> KnownBrowsers(const InstallEnvironment& env) {
  const std::string& config = env.configHome;
  const std::string& root = env.systemRoot;
  // Chromium's and Chrome's folders are as Chrome's native messaging page
  // documents them, Firefox's as MDN's; Edge's, Brave's and Vivaldi's
  // per-user folders follow the Chromium layout under each browser's own
  // settings folder, as their installers and common practice use them. The
  // system-wide folders of Brave and Vivaldi are assumed on that pattern
  // (/etc/opt/<vendor>/...), not documented by their makers.
  std::vector<BrowserInfo> browsers = {
      {"Chromium",
       ManifestForm::kChromium,
       {"chromium", "chromium-browser"},
       config + "/chromium",
       config + "/chromium/NativeMessagingHosts",
       root + "/etc/chromium/native-messaging-hosts",
       "chromium",
       "org.chromium.Chromium"},
      {"Chrome",
       ManifestForm::kChromium,
       {"google-chrome", "google-chrome-stable"},
       config + "/google-chrome",
       config + "/google-chrome/NativeMessagingHosts",
       root + "/etc/opt/chrome/native-messaging-hosts",
       "",
       "com.google.Chrome"},
      {"Brave",
       ManifestForm::kChromium,
       {"brave-browser", "brave"},
       config + "/BraveSoftware/Brave-Browser",
       config + "/BraveSoftware/Brave-Browser/NativeMessagingHosts",
       root + "/etc/opt/brave.com/brave/native-messaging-hosts",
       "brave",
       "com.brave.Browser"},
      {"Edge",
       ManifestForm::kChromium,
       {"microsoft-edge", "microsoft-edge-stable"},
       config + "/microsoft-edge",
       config + "/microsoft-edge/NativeMessagingHosts",
       root + "/etc/opt/edge/native-messaging-hosts",
       "",
       "com.microsoft.Edge"},
      {"Vivaldi",
       ManifestForm::kChromium,
       {"vivaldi", "vivaldi-stable"},
       config + "/vivaldi",
       config + "/vivaldi/NativeMessagingHosts",
       root + "/etc/opt/vivaldi/native-messaging-hosts",
       "vivaldi",
       "com.vivaldi.Vivaldi"},
      {"Firefox",
       ManifestForm::kFirefox,
       {"firefox", "firefox-esr"},
       env.home + "/.mozilla",
       env.home + "/.mozilla/native-messaging-hosts",
       root + "/usr/lib/mozilla/native-messaging-hosts",
       "firefox",
       "org.mozilla.firefox"},
  };
  return browsers;
}

BrowserPresence FindBrowser(const BrowserInfo& browser, const InstallEnvironment& env) {
  BrowserPresence presence;
  const std::string snapBin = env.systemRoot + "/snap/";
  for (const std::string& name : browser.executables) {
    if (!presence.foundAt.empty()) break;
    std::stringstream dirs(env.path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      if (dir.empty()) continue;
      std::string candidate = dir + "/" + name;
      if (!IsExecutableFile(candidate)) continue;
      // /snap/bin/chromium is the snap itself, not a browser outside it.
      if (candidate.starts_with(snapBin) || RealPath(candidate).starts_with(snapBin)) continue;
      presence.foundAt = candidate;
      break;
    }
  }
  if (presence.foundAt.empty() && Exists(browser.configFolder)) {
    presence.foundAt = browser.configFolder;
  }
  if (!browser.snap.empty()) {
    for (const std::string& at :
         {env.systemRoot + "/snap/bin/" + browser.snap, env.home + "/snap/" + browser.snap}) {
      if (Exists(at)) {
        presence.sandbox = Sandbox::kSnap;
        presence.sandboxAt = at;
        return presence;
      }
    }
  }
  for (const std::string& at : {env.home + "/.var/app/" + browser.flatpak,
                                env.home + "/.local/share/flatpak/app/" + browser.flatpak,
                                env.systemRoot + "/var/lib/flatpak/app/" + browser.flatpak}) {
    if (Exists(at)) {
      presence.sandbox = Sandbox::kFlatpak;
      presence.sandboxAt = at;
      break;
    }
  }
  return presence;
}

std::string ManifestPath(const std::string& folder) {
  return folder + "/" + kNativeHostName + ".json";
}

std::string ManifestText(ManifestForm form, const std::string& bridgePath) {
  nlohmann::ordered_json manifest = {
      {"name", kNativeHostName},
      {"description", kDescription},
      {"path", bridgePath},
      {"type", "stdio"},
  };
  if (form == ManifestForm::kFirefox) {
    manifest["allowed_extensions"] = {kGeckoExtensionId};
  } else {
    manifest["allowed_origins"] = {kExtensionOrigin};
  }
  return manifest.dump(2) + "\n";
}

bool WriteManifest(const std::string& folder, ManifestForm form, const std::string& bridgePath,
                   std::string* error, int* errorNumber) {
  int number = 0;
  auto fail = [&](const std::string& what) {
    *error = what + ": " + strerror(number);
    if (errorNumber != nullptr) *errorNumber = number;
    return false;
  };
  if (!MakeFolders(folder, &number)) return fail("cannot create " + folder);
  std::string target = ManifestPath(folder);
  std::string temp = folder + "/." + kNativeHostName + ".json.XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    number = errno;
    return fail("cannot write in " + folder);
  }
  std::string text = ManifestText(form, bridgePath);
  bool written = fchmod(fd, 0644) == 0;
  for (size_t done = 0; written && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  written = written && fsync(fd) == 0;
  if (!written) number = errno;
  if (close(fd) != 0 && written) {
    number = errno;
    written = false;
  }
  if (written && rename(temp.c_str(), target.c_str()) != 0) {
    number = errno;
    written = false;
  }
  if (!written) {
    unlink(temp.c_str());
    return fail("cannot write " + target);
  }
  return true;
}

ManifestCheck CheckManifest(const std::string& folder, ManifestForm form,
                            const std::string& bridgePath) {
  std::string path = ManifestPath(folder);
  if (!Exists(path)) return {ManifestState::kMissing, "no manifest at " + path};
  nlohmann::json manifest;
  if (!ReadManifest(folder, &manifest)) {
    return {ManifestState::kUnreadable, path + " cannot be read as a manifest"};
  }
  auto text = [&](const char* key) {
    auto it = manifest.find(key);
    return it != manifest.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (text("name") != kNativeHostName) {
    return {ManifestState::kNotOurs, path + " is another program's manifest"};
  }
  if (text("type") != "stdio") return {ManifestState::kWrongType, path + " is not of type stdio"};
  std::string host = text("path");
  if (host.empty() || host[0] != '/' || !IsExecutableFile(host)) {
    return {ManifestState::kBridgeMissing, path + " names " + (host.empty() ? "no program" : host) +
                                               ", which is not an executable file"};
  }
  if (RealPath(host) != RealPath(bridgePath)) {
    return {ManifestState::kOtherBridge,
            path + " names " + host + ", another copy than this bridge (" + bridgePath + ")"};
  }
  bool allowed = form == ManifestForm::kFirefox
                     ? ListHolds(manifest, "allowed_extensions", kGeckoExtensionId)
                     : ListHolds(manifest, "allowed_origins", kExtensionOrigin);
  if (!allowed) {
    return {ManifestState::kWrongExtension,
            path + " does not let the Sendwell extension (" +
                (form == ManifestForm::kFirefox ? kGeckoExtensionId : kExtensionOrigin) +
                ") start it"};
  }
  return {ManifestState::kReady, path};
}

RemoveOutcome RemoveManifest(const std::string& folder, std::string* error) {
  std::string path = ManifestPath(folder);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return RemoveOutcome::kAbsent;
  nlohmann::json manifest;
  if (!ReadManifest(folder, &manifest) || !manifest.contains("name") ||
      manifest["name"] != kNativeHostName) {
    *error = path + " is not a manifest of ours; left alone";
    return RemoveOutcome::kNotOurs;
  }
  if (unlink(path.c_str()) != 0) {
    *error = "cannot remove " + path + ": " + strerror(errno);
    return RemoveOutcome::kFailed;
  }
  return RemoveOutcome::kRemoved;
}
