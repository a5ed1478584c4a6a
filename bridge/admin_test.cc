// The administration commands as a person runs them, on a world in a
// temporary folder: the store, the browsers found, what is printed.
#include "bridge/admin.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "bridge/install_world_for_test.h"
#include "bridge/origin_policy.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::WriteFile;
using Mode = BridgeCommand::Mode;

class AdminTest : public testing::Test {
 public:  // the doctor's table arranges through it
  AdminTest()
      : world_(std::make_unique<InstallWorld>()),
        registry_("SENDWELL_REGISTRY", (store_.path() + "/registry").c_str()) {}

  // A fresh world for the next case of a table.
  void NewWorld() { world_ = std::make_unique<InstallWorld>(); }
  InstallWorld& world() { return *world_; }

  int Run(std::vector<std::string> args) {
    BridgeCommand command;
    std::string error;
    EXPECT_TRUE(ParseBridgeCommandLine(args, &command, &error)) << error;
    out_.str("");
    err_.str("");
    return RunBridgeAdmin(command, world_->env, out_, err_);
  }
  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  std::string Manifest(const std::string& browser, bool system = false) const {
    BrowserInfo b = world_->Known(browser);
    return ManifestPath(system ? b.systemFolder : b.userFolder);
  }

  testing_support::ScopedTempDir store_;
  std::unique_ptr<InstallWorld> world_;
  ScopedEnv registry_;
  std::ostringstream out_, err_;
};

TEST_F(AdminTest, OriginsAreAllowedDeniedListedAndForgotten) {
  EXPECT_EQ(Run({"--origins"}), 0);
  EXPECT_EQ(out(), "no origin has been allowed or denied yet\n");
  EXPECT_EQ(Run({"--allow", "https://docs.example.com"}), 0);
  EXPECT_EQ(out(), "https://docs.example.com may use Sendwell\n");
  EXPECT_EQ(Run({"--deny", "http://localhost:8080"}), 0);
  EXPECT_EQ(Run({"--origins"}), 0);
  EXPECT_EQ(out(), "http://localhost:8080 denied\nhttps://docs.example.com allowed\n");
  EXPECT_EQ(RememberedAnswer("https://docs.example.com"), true);
  EXPECT_EQ(Run({"--forget", "https://docs.example.com"}), 0);
  EXPECT_EQ(Run({"--forget", "https://docs.example.com"}), 0);
  EXPECT_EQ(out(), "nothing was remembered for https://docs.example.com\n");
  EXPECT_EQ(RememberedAnswer("https://docs.example.com"), std::nullopt);
}

TEST_F(AdminTest, AnOriginNoPageCanHaveIsRefusedAndNothingWritten) {
  struct Case {
    std::string origin;
    std::string suggestion;
  };
  const Case cases[] = {
      {"https://docs.example.com/", "did you mean https://docs.example.com?"},
      {"https://Docs.Example.com", "did you mean https://docs.example.com?"},
      {"http://docs.example.com", ""},
      {"docs.example.com", ""},
      {"http://127.0.0.1@evil.com", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    for (const char* option : {"--allow", "--deny"}) {
      EXPECT_EQ(Run({option, c.origin}), kAdminUsage);
      EXPECT_NE(err().find(c.origin + " is not an origin Sendwell can allow"), std::string::npos)
          << err();
      EXPECT_EQ(err().find("did you mean") != std::string::npos, !c.suggestion.empty());
      if (!c.suggestion.empty()) {
        EXPECT_NE(err().find(c.suggestion), std::string::npos);
      }
    }
  }
  EXPECT_FALSE(PathExists(store_.path() + "/registry"));
}

TEST_F(AdminTest, InstallWritesForEachBrowserFoundAndUninstallTakesOnlyOurs) {
  world().Browser("chromium");
  InstallWorld::Folder(world().env.home + "/.mozilla");
  InstallWorld::Folder(world().env.home + "/.var/app/com.brave.Browser");  // a flatpak only
  EXPECT_EQ(Run({"--install"}), 0) << err();
  EXPECT_EQ(out(), "Chromium: wrote " + Manifest("Chromium") +
                       "\n"
                       "Chrome: not found, skipped\n"
                       "Brave: only in a sandbox it cannot leave (" +
                       world().env.home +
                       "/.var/app/com.brave.Browser); skipped, see sendwell-bridge --doctor\n"
                       "Edge: not found, skipped\n"
                       "Vivaldi: not found, skipped\n"
                       "Firefox: wrote " +
                       Manifest("Firefox") + "\n");
  EXPECT_EQ(ReadFile(Manifest("Chromium")),
            ManifestText(ManifestForm::kChromium, world().env.bridgePath));
  EXPECT_EQ(ReadFile(Manifest("Firefox")),
            ManifestText(ManifestForm::kFirefox, world().env.bridgePath));
  EXPECT_FALSE(PathExists(Manifest("Brave")));
  EXPECT_FALSE(PathExists(Manifest("Chromium", true)));

  // Someone else's file under our name in Edge's folder stays.
  InstallWorld::Folder(world().Known("Edge").userFolder);
  WriteFile(Manifest("Edge"), "{\"name\": \"org.example.other\"}");
  EXPECT_EQ(Run({"--uninstall"}), 0);
  EXPECT_FALSE(PathExists(Manifest("Chromium")));
  EXPECT_FALSE(PathExists(Manifest("Firefox")));
  EXPECT_TRUE(PathExists(Manifest("Edge")));
  EXPECT_NE(out().find("Edge: " + Manifest("Edge") + " is not a manifest of ours"),
            std::string::npos);
  EXPECT_EQ(Run({"--uninstall"}), 0);
  EXPECT_NE(out().find("Edge: "), std::string::npos);
}

TEST_F(AdminTest, SystemWideInstallWritesTheSystemFolders) {
  world().Browser("google-chrome");
  EXPECT_EQ(Run({"--install", "--system"}), 0) << err();
  EXPECT_TRUE(PathExists(Manifest("Chrome", true)));
  EXPECT_FALSE(PathExists(Manifest("Chrome")));
  EXPECT_EQ(Run({"--uninstall", "--system"}), 0);
  EXPECT_EQ(out(), "Chrome: removed " + Manifest("Chrome", true) + "\n");
  EXPECT_EQ(Run({"--uninstall", "--system"}), 0);
  EXPECT_EQ(out(), "nothing to remove\n");
}

TEST_F(AdminTest, InstallFailsWhenNoBrowserIsFoundOrAFolderCannotBeWritten) {
  EXPECT_EQ(Run({"--install"}), kAdminFailed);
  EXPECT_NE(err().find("no browser found"), std::string::npos);
  world().Browser("vivaldi");
  InstallWorld::Folder(world().env.configHome);
  WriteFile(world().env.configHome + "/vivaldi", "a file, not a folder");
  EXPECT_EQ(Run({"--install"}), kAdminFailed);
  EXPECT_NE(err().find("Vivaldi: cannot create"), std::string::npos) << err();
}

TEST_F(AdminTest, InstallIntoWritesTheManifestAFolderWasGiven) {
  std::string folder = world().dir.path() + "/profile/NativeMessagingHosts";
  EXPECT_EQ(Run({"--install-into", folder}), 0);
  EXPECT_EQ(out(), "wrote " + ManifestPath(folder) + "\n");
  EXPECT_EQ(CheckManifest(folder, ManifestForm::kChromium, world().env.bridgePath).state,
            ManifestState::kReady);
  EXPECT_EQ(Run({"--install-into", folder, "--firefox"}), 0);
  EXPECT_EQ(CheckManifest(folder, ManifestForm::kFirefox, world().env.bridgePath).state,
            ManifestState::kReady);
  WriteFile(world().dir.path() + "/file", "");
  EXPECT_EQ(Run({"--install-into", world().dir.path() + "/file/x"}), kAdminFailed);
  EXPECT_NE(err().find("cannot create"), std::string::npos);
}

TEST_F(AdminTest, TheDoctorSaysPerBrowserWhatIsMissingAndWhy) {
  struct Case {
    const char* name;
    std::function<void(AdminTest&)> arrange;
    int exit;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"nothing",
       [](AdminTest&) {},
       kAdminFailed,
       {"Chromium: not found\n", "Firefox: not found\n", "No browser can start the bridge yet.\n"}},
      {"installed",
       [](AdminTest& t) {
         t.world().Browser("chromium");
         t.Run({"--install"});
       },
       0,
       {"Chromium: found (", "/NativeMessagingHosts/org.sendwell.bridge.json: ready\n",
        "Chrome: not found\n", "Ready: Chromium\n"}},
      {"found, nothing installed",
       [](AdminTest& t) { t.world().Browser("firefox-esr"); },
       kAdminFailed,
       {"Firefox: found (", "  no manifest in ", ": run sendwell-bridge --install\n",
        "No browser can start the bridge yet.\n"}},
      {"a stale manifest",
       [](AdminTest& t) {
         t.world().Browser("chromium");
         std::string error;
         WriteManifest(t.world().Known("Chromium").systemFolder, ManifestForm::kChromium,
                       "/gone/sendwell-bridge", &error);
       },
       kAdminFailed,
       {"  problem: ", "names /gone/sendwell-bridge, which is not an executable file",
        "No browser can start the bridge yet.\n"}},
      {"a snap only",
       [](AdminTest& t) {
         InstallWorld::Executable(t.world().env.systemRoot + "/snap/bin/chromium");
       },
       kAdminFailed,
       {"Chromium: found only in a sandbox\n",
        "A snap browser cannot start programs outside its sandbox",
        "No browser can start the bridge yet.\n"}},
      {"ready, and a flatpak too",
       [](AdminTest& t) {
         t.world().Browser("google-chrome");
         InstallWorld::Folder(t.world().env.home + "/.var/app/com.google.Chrome");
         t.Run({"--install"});
       },
       0,
       {"is also installed as a flatpak", "Ready: Chrome\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewWorld();
    c.arrange(*this);
    EXPECT_EQ(Run({"--doctor"}), c.exit);
    for (const std::string& line : c.said) {
      EXPECT_NE(out().find(line), std::string::npos) << line << "\nin:\n" << out();
    }
  }
}

TEST_F(AdminTest, HelpAndVersion) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(out(), kBridgeUsage);
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out().find("sendwell-bridge " SENDWELL_VERSION "\n"), 0u);
  EXPECT_NE(out().find(kExtensionOrigin), std::string::npos);
}

}  // namespace
