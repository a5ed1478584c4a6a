#include "bridge/browser_install.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "bridge/install_world_for_test.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ModeOf;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::WriteFile;

size_t FilesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(BrowserInstallTest, ManifestsNameTheBridgeAndOnlyOurExtension) {
  nlohmann::json chromium =
      nlohmann::json::parse(ManifestText(ManifestForm::kChromium, "/opt/b i\"n/sendwell-bridge"));
  EXPECT_EQ(chromium["name"], "org.sendwell.bridge");
  EXPECT_EQ(chromium["path"], "/opt/b i\"n/sendwell-bridge");
  EXPECT_EQ(chromium["type"], "stdio");
  EXPECT_EQ(chromium["allowed_origins"],
            nlohmann::json::array({"chrome-extension://nfjeohmglppjldafdneflgohmfchfoin/"}));
  EXPECT_FALSE(chromium.contains("allowed_extensions"));
  EXPECT_TRUE(chromium["description"].is_string());

  nlohmann::json firefox = nlohmann::json::parse(ManifestText(ManifestForm::kFirefox, "/b"));
  EXPECT_EQ(firefox["allowed_extensions"], nlohmann::json::array({"sendwell@sendwell.org"}));
  EXPECT_FALSE(firefox.contains("allowed_origins"));
}

TEST(BrowserInstallTest, AManifestIsWrittenWholeReadableByAllWithItsFolders) {
  InstallWorld world;
  std::string folder = world.dir.path() + "/profile/NativeMessagingHosts";
  std::string error;
  ASSERT_TRUE(WriteManifest(folder, ManifestForm::kChromium, "/old/bridge", &error)) << error;
  ASSERT_TRUE(WriteManifest(folder, ManifestForm::kChromium, world.env.bridgePath, &error));
  std::string path = folder + "/org.sendwell.bridge.json";
  EXPECT_EQ(ReadFile(path), ManifestText(ManifestForm::kChromium, world.env.bridgePath));
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(FilesIn(folder), 1u);  // no temporary file left
}

TEST(BrowserInstallTest, AManifestThatCannotBeWrittenSaysWhereAndLeavesNothing) {
  InstallWorld world;
  std::string error;
  // A file where a folder should be.
  WriteFile(world.dir.path() + "/file", "x");
  EXPECT_FALSE(WriteManifest(world.dir.path() + "/file/hosts", ManifestForm::kChromium,
                             world.env.bridgePath, &error));
  EXPECT_NE(error.find(world.dir.path() + "/file"), std::string::npos) << error;
  // A folder where the manifest should be: the rename fails late.
  std::string folder = world.dir.path() + "/hosts";
  InstallWorld::Folder(folder + "/org.sendwell.bridge.json");
  int number = 0;
  EXPECT_FALSE(
      WriteManifest(folder, ManifestForm::kChromium, world.env.bridgePath, &error, &number));
  EXPECT_NE(number, 0);
  EXPECT_NE(error.find("org.sendwell.bridge.json"), std::string::npos) << error;
  EXPECT_EQ(FilesIn(folder), 1u);
}

TEST(BrowserInstallTest, FoldersFollowTheEnvironment) {
  ScopedEnv home("HOME", "/h");
  ScopedEnv config("XDG_CONFIG_HOME", "/x");
  InstallEnvironment env = InstallEnvironment::FromProcess();
  EXPECT_EQ(env.configHome, "/x");
  EXPECT_FALSE(env.bridgePath.empty());
  EXPECT_EQ(env.bridgePath[0], '/');
  config.Set("relative");  // ignored, as a relative one must be
  EXPECT_EQ(InstallEnvironment::FromProcess().configHome, "/h/.config");
  config.Set(nullptr);
  env = InstallEnvironment::FromProcess();
  EXPECT_EQ(env.configHome, "/h/.config");
  home.Set(nullptr);  // not under "/" then, but where the password database says
  EXPECT_NE(InstallEnvironment::FromProcess().home, "");
  EXPECT_NE(InstallEnvironment::FromProcess().configHome, "/.config");
  home.Set("/h");

  std::vector<std::string> seen;
  for (const BrowserInfo& b : KnownBrowsers(env)) {
    seen.push_back(b.name + " " + b.userFolder + " " + b.systemFolder);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Chromium /h/.config/chromium/NativeMessagingHosts "
                      "/etc/chromium/native-messaging-hosts",
                      "Chrome /h/.config/google-chrome/NativeMessagingHosts "
                      "/etc/opt/chrome/native-messaging-hosts",
                      "Brave /h/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts "
                      "/etc/opt/brave.com/brave/native-messaging-hosts",
                      "Edge /h/.config/microsoft-edge/NativeMessagingHosts "
                      "/etc/opt/edge/native-messaging-hosts",
                      "Vivaldi /h/.config/vivaldi/NativeMessagingHosts "
                      "/etc/opt/vivaldi/native-messaging-hosts",
                      "Firefox /h/.mozilla/native-messaging-hosts "
                      "/usr/lib/mozilla/native-messaging-hosts",
                  }));
}

TEST(BrowserInstallTest, ABrowserIsFoundOnPathOrByItsSettingsAndSandboxesApart) {
  struct Case {
    const char* name;
    std::function<void(const InstallWorld&)> arrange;
    std::string foundAt;  // below the world's folder; "" not found
    Sandbox sandbox;
  };
  const Case cases[] = {
      {"nothing", [](const InstallWorld&) {}, "", Sandbox::kNone},
      {"on PATH", [](const InstallWorld& w) { w.Browser("chromium-browser"); },
       "/bin/chromium-browser", Sandbox::kNone},
      {"not executable",
       [](const InstallWorld& w) {
         InstallWorld::Folder(w.dir.path() + "/bin");
         WriteFile(w.dir.path() + "/bin/chromium", "");
       },
       "", Sandbox::kNone},
      {"a folder of its name",
       [](const InstallWorld& w) { InstallWorld::Folder(w.dir.path() + "/bin/chromium"); }, "",
       Sandbox::kNone},
      {"its settings",
       [](const InstallWorld& w) { InstallWorld::Folder(w.env.configHome + "/chromium"); },
       "/home/.config/chromium", Sandbox::kNone},
      {"a snap on PATH",
       [](const InstallWorld& w) {
         InstallWorld::Executable(w.env.systemRoot + "/snap/bin/chromium");
       },
       "", Sandbox::kSnap},
      {"a link to the snap",
       [](const InstallWorld& w) {
         InstallWorld::Executable(w.env.systemRoot + "/snap/bin/chromium");
         InstallWorld::Folder(w.dir.path() + "/bin");
         std::filesystem::create_symlink(w.env.systemRoot + "/snap/bin/chromium",
                                         w.dir.path() + "/bin/chromium");
       },
       "", Sandbox::kSnap},
      {"a snap's home",
       [](const InstallWorld& w) { InstallWorld::Folder(w.env.home + "/snap/chromium"); }, "",
       Sandbox::kSnap},
      {"a flatpak beside a package",
       [](const InstallWorld& w) {
         w.Browser("chromium");
         InstallWorld::Folder(w.env.home + "/.var/app/org.chromium.Chromium");
       },
       "/bin/chromium", Sandbox::kFlatpak},
      {"a system flatpak",
       [](const InstallWorld& w) {
         InstallWorld::Folder(w.env.systemRoot + "/var/lib/flatpak/app/org.chromium.Chromium");
       },
       "", Sandbox::kFlatpak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallWorld world;
    c.arrange(world);
    BrowserPresence presence = FindBrowser(world.Known("Chromium"), world.env);
    EXPECT_EQ(presence.foundAt, c.foundAt.empty() ? "" : world.dir.path() + c.foundAt);
    EXPECT_EQ(presence.sandbox, c.sandbox);
    EXPECT_EQ(presence.sandboxAt.empty(), c.sandbox == Sandbox::kNone);
  }
}

TEST(BrowserInstallTest, AManifestIsCheckedForWhatABrowserNeeds) {
  struct Case {
    const char* name;
    // The manifest's text, given the running bridge's path and another
    // executable's; null: none.
    std::function<std::string(const std::string&, const std::string&)> text;
    ManifestForm form;
    ManifestState state;
  };
  auto with = [](const char* key, nlohmann::json value) {
    return [key, value](const std::string& bridge, const std::string&) {
      nlohmann::json m = nlohmann::json::parse(ManifestText(ManifestForm::kChromium, bridge));
      m[key] = value;
      return m.dump();
    };
  };
  const Case cases[] = {
      {"missing", nullptr, ManifestForm::kChromium, ManifestState::kMissing},
      {"ours",
       [](const std::string& b, const std::string&) {
         return ManifestText(ManifestForm::kChromium, b);
       },
       ManifestForm::kChromium, ManifestState::kReady},
      {"Firefox's",
       [](const std::string& b, const std::string&) {
         return ManifestText(ManifestForm::kFirefox, b);
       },
       ManifestForm::kFirefox, ManifestState::kReady},
      {"Chromium's form for Firefox",
       [](const std::string& b, const std::string&) {
         return ManifestText(ManifestForm::kChromium, b);
       },
       ManifestForm::kFirefox, ManifestState::kWrongExtension},
      {"not JSON", [](const std::string&, const std::string&) { return "{\"name\":"; },
       ManifestForm::kChromium, ManifestState::kUnreadable},
      {"an array", [](const std::string&, const std::string&) { return "[]"; },
       ManifestForm::kChromium, ManifestState::kUnreadable},
      {"another host", with("name", "org.example.other"), ManifestForm::kChromium,
       ManifestState::kNotOurs},
      {"not stdio", with("type", "socket"), ManifestForm::kChromium, ManifestState::kWrongType},
      {"a gone bridge", with("path", "/nowhere/sendwell-bridge"), ManifestForm::kChromium,
       ManifestState::kBridgeMissing},
      {"a relative path", with("path", "sendwell-bridge"), ManifestForm::kChromium,
       ManifestState::kBridgeMissing},
      {"path not text", with("path", 7), ManifestForm::kChromium, ManifestState::kBridgeMissing},
      {"another copy",
       [](const std::string&, const std::string& other) {
         return ManifestText(ManifestForm::kChromium, other);
       },
       ManifestForm::kChromium, ManifestState::kOtherBridge},
      {"another extension", with("allowed_origins", {"chrome-extension://abc/"}),
       ManifestForm::kChromium, ManifestState::kWrongExtension},
      {"origins not a list", with("allowed_origins", "chrome-extension://x/"),
       ManifestForm::kChromium, ManifestState::kWrongExtension},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallWorld world;
    std::string other = world.dir.path() + "/old/sendwell-bridge";
    InstallWorld::Executable(other);
    std::string folder = world.dir.path() + "/hosts";
    if (c.text) {
      InstallWorld::Folder(folder);
      WriteFile(ManifestPath(folder), c.text(world.env.bridgePath, other));
    }
    ManifestCheck check = CheckManifest(folder, c.form, world.env.bridgePath);
    EXPECT_EQ(check.state, c.state) << check.detail;
    EXPECT_NE(check.detail.find(ManifestPath(folder)), std::string::npos) << check.detail;
  }
}

TEST(BrowserInstallTest, OnlyOurOwnManifestIsRemoved) {
  InstallWorld world;
  std::string folder = world.dir.path() + "/hosts";
  std::string error;
  EXPECT_EQ(RemoveManifest(folder, &error), RemoveOutcome::kAbsent);
  ASSERT_TRUE(WriteManifest(folder, ManifestForm::kFirefox, world.env.bridgePath, &error));
  EXPECT_EQ(RemoveManifest(folder, &error), RemoveOutcome::kRemoved);
  EXPECT_FALSE(PathExists(ManifestPath(folder)));
  for (const char* foreign : {"{\"name\":\"org.example.other\"}", "not json", "{}"}) {
    WriteFile(ManifestPath(folder), foreign);
    EXPECT_EQ(RemoveManifest(folder, &error), RemoveOutcome::kNotOurs) << foreign;
    EXPECT_EQ(ReadFile(ManifestPath(folder)), foreign);
  }
}

}  // namespace
