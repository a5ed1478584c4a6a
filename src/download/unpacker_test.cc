// Unpacking two-level archives into a folder that already holds files, with
// the user answering the overwrite prompt.
#include "src/download/unpacker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/file_system.h"
#include "src/download/overwrite_prompt.h"
#include "src/upload/zip_file.h"
#include "tests/support/download_archive.h"
#include "tests/support/module_object.h"
#include "tests/support/python_archive.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::MakeArchiveWithPython;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

// Title of the overwrite prompt; each Answer call answers one such window, in the order the calls
// were made.
constexpr char kPrompt[] = "File Already Exists";
using enum COverwritePrompt::ControlId;

class UnpackerTest : public testing_support::ModuleObjectTest {
 protected:
  void SetUp() override {
    ModuleObjectTest::SetUp();
    // The remembered choice outlives each download, so it goes back to 0 (keep) before every test;
    // otherwise one test's answer would preset the next test's prompt.
    s_overwriteChoice = 0;
    dest_ = dir_.path() + "/dest/";
    workspace_ = dir_.path() + "/ws/";
    mkdir(dest_.c_str(), 0700);
    // The workspace is its own folder, so tests can check it is left empty once the unpacker's run
    // folders are gone.
    mkdir(workspace_.c_str(), 0700);
    mkdir((dir_.path() + "/src").c_str(), 0700);
  }

  // A downloaded archive as the service builds it: one encrypted inner
  // archive per document.
  std::string Archive(const std::vector<std::pair<std::string, std::string>>& documents) {
    // A fresh name per call keeps archives built within one test, as in the case table, from
    // overwriting each other.
    std::string archive = dir_.path() + "/download" + std::to_string(++archives_) + ".zip";
    testing_support::MakeDownloadArchive(archive, dir_.path() + "/src", documents);
    return archive;
  }

  UnpackOutcome Unpack(const std::string& archive, BOOL viewMode = FALSE) {
    UnpackRequest request;
    request.archive = archive;
    // View mode unpacks into the workspace, which is where the view-mode test looks for the
    // document.
    request.destination = viewMode ? workspace_ : dest_;
    request.workspace = workspace_;
    request.viewMode = viewMode;
    return UnpackDownload(request);
  }

  void Answer(std::function<void(ui::UserWindow&)> fn) { ui::GetUser().AnswerWindow(kPrompt, fn); }

  std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names = ListFolder(folder);
    // Sorted, so comparisons with expected lists do not depend on listing order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Used only after a message was shown, since back() on an empty log is not allowed.
  std::string LastMessage() { return ui::GetUser().log().back().text; }

  ScopedTempDir dir_;
  std::string dest_;
  std::string workspace_;
  int archives_ = 0;
};

TEST_F(UnpackerTest, PlacesNewDocumentsAndSaysSo) {
  EXPECT_EQ(Unpack(Archive({{"a.txt", "alpha"}, {"b.txt", "beta"}})), UnpackOutcome::kRetrieved);
  EXPECT_EQ(ReadFile(dest_ + "a.txt"), "alpha");
  EXPECT_EQ(ReadFile(dest_ + "b.txt"), "beta");
  // Two new names mean no prompt, so the last window is the success message with its caption.
  EXPECT_EQ(LastMessage(), "Files have been successfully retrieved.");
  EXPECT_EQ(ui::GetUser().log().back().title, "Kelmarsh Sendwell");
  EXPECT_TRUE(Files(workspace_).empty());
}

// The prompt's answers, as a person gives them.
void Keep(ui::UserWindow& w) { w.click(kIdSkip), w.key("Enter"); }
// Like Keep, the choice is clicked first and then confirmed with Enter.
void Replace(ui::UserWindow& w) { w.click(kIdOverwrite), w.key("Enter"); }
// Captures the name by value, because the handler runs later, once the prompt opens during Unpack.
std::function<void(ui::UserWindow&)> Rename(std::string name) {
  return [name](ui::UserWindow& w) {
    w.click(kIdNewNameChoice);
    w.setText(kIdNewName, name);
    w.key("Enter");
  };
}

// Each case seeds the destination, queues one answer per expected prompt, unpacks a single
// Report.doc and compares the whole folder, so anything left behind fails the case.
TEST_F(UnpackerTest, EachAnswerLeavesExactlyTheFilesItShould) {
  // A name ending in '/' is a folder holding one file, "inside".
  using Folder = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Folder before;
    std::vector<std::function<void(ui::UserWindow&)>> answers;
    UnpackOutcome outcome;
    Folder after;
  };
  const Folder mine = {{"Report.doc", "mine"}};
  // With Taken.doc the rename collides again and prompts a second time, so Replace then applies to
  // Taken.doc only; a folder at the settled name is never replaced, so those cases fail and leave
  // the folder and its file as they were.
  const Case cases[] = {
      {"keep", mine, {Keep}, UnpackOutcome::kRetrieved, mine},
      {"overwrite", mine, {Replace}, UnpackOutcome::kRetrieved, {{"Report.doc", "downloaded"}}},
      {"overwrite with the hold name taken",
       {{"Report.doc", "mine"}, {"Hold Copy of Report.doc", "older"}},
       {Replace},
       UnpackOutcome::kRetrieved,
       {{"Report.doc", "downloaded"}, {"Hold Copy of Report.doc", "older"}}},
      {"new name",
       mine,
       {Rename("New.doc")},
       UnpackOutcome::kRetrieved,
       {{"Report.doc", "mine"}, {"New.doc", "downloaded"}}},
      {"taken new name, then overwrite it",
       {{"Report.doc", "mine"}, {"Taken.doc", "taken"}},
       {Rename("Taken.doc"), Replace},
       UnpackOutcome::kRetrieved,
       {{"Report.doc", "mine"}, {"Taken.doc", "downloaded"}}},
      {"a folder at the name, then a new name",
       {{"Report.doc/", "kept"}},
       {Rename("New.doc")},
       UnpackOutcome::kRetrieved,
       {{"Report.doc/", "kept"}, {"New.doc", "downloaded"}}},
      {"a folder at the name, then overwrite",
       {{"Report.doc/", "kept"}},
       {Replace},
       UnpackOutcome::kFailed,
       {{"Report.doc/", "kept"}}},
      {"a folder at the new name, then overwrite",
       {{"Report.doc", "mine"}, {"Taken.doc/", "kept"}},
       {Rename("Taken.doc"), Replace},
       UnpackOutcome::kFailed,
       {{"Report.doc", "mine"}, {"Taken.doc/", "kept"}}},
  };
  // Every name gets all three calls, as clear does not check what it is: a folder loses its one
  // file and then itself, and a file is removed by the last call.
  auto clear = [this] {
    for (const auto& f : Files(dest_)) {
      DeleteFile(dest_ + f + "/inside");
      rmdir((dest_ + f).c_str());
      DeleteFile(dest_ + f);
    }
  };
  // Keys folders with a trailing '/' and reads their file "inside", the same form the cases use
  // for before and after.
  auto snapshot = [this] {
    Folder now;
    for (const auto& f : Files(dest_)) {
      bool folder = FindFile(dest_ + f)->isDirectory;
      now[folder ? f + "/" : f] = ReadFile(dest_ + f + (folder ? "/inside" : ""));
    }
    return now;
  };
  for (const auto& k : cases) {
    // A fresh user for each case, so log().back() below belongs to this case.
    ui::GetUser().Reset();
    clear();
    for (const auto& [name, content] : k.before) {
      if (name.back() == '/') {
        mkdir((dest_ + name).c_str(), 0700);
        WriteFile(dest_ + name + "inside", content);
      } else {
        WriteFile(dest_ + name, content);
      }
    }
    // Queued before Unpack, because the prompts open inside UnpackDownload and are answered there.
    for (const auto& answer : k.answers) Answer(answer);
    EXPECT_EQ(Unpack(Archive({{"Report.doc", "downloaded"}})), k.outcome) << k.name;
    // Nothing else is left in the destination, nor in the workspace.
    EXPECT_EQ(snapshot(), k.after) << k.name;
    EXPECT_TRUE(Files(workspace_).empty()) << k.name;
    // One prompt per scripted answer, so a collision settled too early or asked too often is
    // caught here.
    EXPECT_EQ(Shown("dialog"), static_cast<int>(k.answers.size())) << k.name;
    const ui::LogEntry& last = ui::GetUser().log().back();
    // Success shows the retrieved message; every failing case here fails while placing, which
    // shows the error with the stop icon.
    if (k.outcome == UnpackOutcome::kRetrieved) {
      EXPECT_EQ(last.text, "Files have been successfully retrieved.") << k.name;
    } else {
      EXPECT_EQ(last.text, "Unable to unzip file to destination directory!") << k.name;
      EXPECT_EQ(last.title, "Error") << k.name;
      EXPECT_EQ(last.icon, "stop") << k.name;
    }
  }
  // Leaves dest_ as empty as each case found it.
  clear();
}

TEST_F(UnpackerTest, ThePromptOpensOnTheRememberedChoice) {
  WriteFile(dest_ + "a.txt", "old a");
  WriteFile(dest_ + "b.txt", "old b");
  Answer([](ui::UserWindow& w) {
    // While keep is chosen, the new-name box and overwrite-all are both disabled.
    EXPECT_TRUE(w.checked(kIdSkip));  // the first prompt ever: keep
    EXPECT_FALSE(w.enabled(kIdNewName));
    EXPECT_FALSE(w.enabled(kIdOverwriteAll));
    w.click(kIdOverwrite);
    EXPECT_TRUE(w.enabled(kIdOverwriteAll));
    EXPECT_FALSE(w.checked(kIdOverwriteAll));
    // Overwrite-all also answers the collision for b.txt, so only one prompt is shown.
    w.click(kIdOverwriteAll);
    w.key("Enter");
  });
  EXPECT_EQ(Unpack(Archive({{"a.txt", "new a"}, {"b.txt", "new b"}})), UnpackOutcome::kRetrieved);
  // "Overwrite all": the second file was replaced without a prompt.
  EXPECT_EQ(ReadFile(dest_ + "a.txt"), "new a");
  EXPECT_EQ(ReadFile(dest_ + "b.txt"), "new b");
  EXPECT_EQ(Shown("dialog"), 1);
  EXPECT_EQ(Shown("sound"), 1);
  // 1 is overwrite, the answer just given, and it is kept after the download ends.
  EXPECT_EQ(s_overwriteChoice, 1);

  ui::GetUser().Reset();
  // In a second download the choice comes back preset, but overwrite-all does not carry over, so
  // a.txt prompts again.
  Answer([](ui::UserWindow& w) {
    EXPECT_TRUE(w.checked(kIdOverwrite));  // remembered across downloads
    EXPECT_TRUE(w.enabled(kIdOverwriteAll));
    EXPECT_FALSE(w.checked(kIdOverwriteAll));  // but "all" is asked afresh
    w.click(kIdSkip);
    w.key("Enter");
  });
  Unpack(Archive({{"a.txt", "newer a"}}));
  EXPECT_EQ(ReadFile(dest_ + "a.txt"), "new a");
}

// The typed name Taken.doc is taken, so SettleCollision prompts again for Taken.doc, with the
// new-name choice remembered and "Copy of Taken.doc" proposed.
TEST_F(UnpackerTest, ANewNameThatExistsAsksAgainAndEscapeRepeatsTheChoice) {
  WriteFile(dest_ + "Report.doc", "mine");
  WriteFile(dest_ + "Taken.doc", "taken");
  Answer([](ui::UserWindow& w) {
    w.click(kIdNewNameChoice);
    EXPECT_EQ(w.text(kIdNewName), "Copy of Report.doc");
    w.setText(kIdNewName, "Taken.doc");
    w.key("Enter");
  });
  Answer([](ui::UserWindow& w) {
    EXPECT_EQ(w.text(kIdNewName), "Copy of Taken.doc");
    EXPECT_TRUE(w.checked(kIdNewNameChoice));
    EXPECT_TRUE(w.enabled(kIdNewName));
    w.key("Escape");  // the preset: choice 2 with "Copy of Taken.doc"
  });
  EXPECT_EQ(Unpack(Archive({{"Report.doc", "downloaded"}})), UnpackOutcome::kRetrieved);
  // Escape keeps that preset, so the document lands at Copy of Taken.doc and both existing files
  // are untouched.
  EXPECT_EQ(Files(dest_),
            (std::vector<std::string>{"Copy of Taken.doc", "Report.doc", "Taken.doc"}));
  EXPECT_EQ(ReadFile(dest_ + "Copy of Taken.doc"), "downloaded");
  EXPECT_EQ(ReadFile(dest_ + "Report.doc"), "mine");
  EXPECT_EQ(ReadFile(dest_ + "Taken.doc"), "taken");
}

TEST_F(UnpackerTest, NamesTypedToLeaveTheFolderAreAskedAgain) {
  WriteFile(dest_ + "Report.doc", "mine");
  // A parent step, an empty name and an absolute path each fail the bare-name check, so each is
  // ignored and the prompt opens again.
  for (const char* bad : {"../escaped.doc", "", "/tmp/abs.doc"}) {
    Answer([bad](ui::UserWindow& w) {
      w.click(kIdNewNameChoice);
      w.setText(kIdNewName, bad);
      w.key("Enter");
    });
  }
  // The fourth prompt skips, which ends the asking.
  Answer([](ui::UserWindow& w) { w.click(kIdSkip), w.key("Enter"); });
  Unpack(Archive({{"Report.doc", "downloaded"}}));
  // Three refused names plus the skip make four prompts.
  EXPECT_EQ(Shown("dialog"), 4);
  EXPECT_EQ(Files(dest_), std::vector<std::string>{"Report.doc"});
  // Had ../escaped.doc been accepted, it would have landed here, one level above dest_.
  EXPECT_FALSE(PathExists(dir_.path() + "/escaped.doc"));
}

// Report.doc collides and the prompt is answered Replace, but the inner archive cannot be
// unpacked, so the placing error is shown.
TEST_F(UnpackerTest, TheUsersFileSurvivesAFailedPlacementAndATakenHoldName) {
  WriteFile(dest_ + "Report.doc", "mine");
  WriteFile(dest_ + "Hold Copy of Report.doc", "an older hold");
  // An inner archive under a password neither derived nor built in.
  std::string src = dir_.path() + "/src/Report.doc";
  WriteFile(src, "secret");
  std::string inner = dir_.path() + "/0.z";
  ASSERT_EQ(
      system(("cd '" + dir_.path() + "/src' && zip -q -P NotTheRightOne '" + inner + "' Report.doc")
                 .c_str()),
      0);
  std::string archive = dir_.path() + "/bad.zip";
  CZipFile outer(archive.c_str());
  outer.SetPassword(FALSE);
  // The outer archive has no password and one entry, the inner archive, added under a quoted path.
  ASSERT_EQ(outer.AddItem(("\"" + inner + "\"").c_str(), nullptr, nullptr), 0);
  Answer([](ui::UserWindow& w) { w.click(kIdOverwrite), w.key("Enter"); });
  EXPECT_EQ(Unpack(archive), UnpackOutcome::kFailed);
  EXPECT_EQ(LastMessage(), "Unable to unzip file to destination directory!");
  EXPECT_EQ(ui::GetUser().log().back().icon, "stop");
  // Neither the user's file nor the older hold copy is touched, and no third file remains.
  EXPECT_EQ(ReadFile(dest_ + "Report.doc"), "mine");
  EXPECT_EQ(ReadFile(dest_ + "Hold Copy of Report.doc"), "an older hold");
  EXPECT_EQ(Files(dest_).size(), 2u);
}

TEST_F(UnpackerTest, ViewModePlacesTheFirstDocumentWithoutAskingOrTelling) {
  // The stale copy is replaced without a prompt, because view mode presets both overwrite and
  // overwrite-all.
  WriteFile(workspace_ + "view.pdf", "stale");
  EXPECT_EQ(Unpack(Archive({{"view.pdf", "fresh"}}), TRUE), UnpackOutcome::kRetrieved);
  EXPECT_EQ(ReadFile(workspace_ + "view.pdf"), "fresh");
  // An empty log means no prompt and no success message in view mode.
  EXPECT_TRUE(ui::GetUser().log().empty());
  EXPECT_EQ(s_overwriteChoice, 0);  // put back
}

TEST_F(UnpackerTest, EmptyArchivesAreRetrievedButNonArchivesAreNot) {
  std::string empty = dir_.path() + "/empty.zip";
  // An archive with no entries: listing entry 0 reports no such entry, which is not read as a
  // broken archive, so the download counts as retrieved.
  WriteFile(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(Unpack(empty), UnpackOutcome::kRetrieved);
  EXPECT_EQ(LastMessage(), "Files have been successfully retrieved.");
  std::string page = dir_.path() + "/page.zip";
  // A server page saved as the download fails the listing of entry 0 with another error, so it is
  // reported as not an archive.
  WriteFile(page, "<html>Server error</html>");
  EXPECT_EQ(Unpack(page), UnpackOutcome::kNotAnArchive);
  EXPECT_EQ(ui::GetUser().log().back().title, "Error");
  EXPECT_NE(LastMessage().find("could not be read as an archive"), std::string::npos);
}

TEST_F(UnpackerTest, FilesLargerThanAllowedAreNotUnpacked) {
  // Lowers the cap to 1000 bytes through the variable that MaxUnpackedBytes reads on each call.
  setenv("SENDWELL_MAX_UNPACKED_BYTES", "1000", 1);
  std::string archive = Archive({{"small.txt", "fits"}, {"big.txt", std::string(5000, 'b')}});
  // small.txt is placed first; the 5000 bytes of big.txt exceed the cap, which stops the loop and
  // shows the too-large message.
  EXPECT_EQ(Unpack(archive), UnpackOutcome::kFailed);
  // Unset right after unpacking, so the cap does not reach later tests.
  unsetenv("SENDWELL_MAX_UNPACKED_BYTES");
  EXPECT_EQ(Files(dest_), std::vector<std::string>{"small.txt"});
  EXPECT_NE(LastMessage().find("too large to unpack"), std::string::npos);
  EXPECT_EQ(ui::GetUser().log().back().icon, "stop");
}

TEST_F(UnpackerTest, HostileEntryNamesWriteNothingOutside) {
  std::string inner = dir_.path() + "/inner.zip";
  // One inner archive whose document name climbs out of its folder, used inside both hostile
  // archives.
  MakeArchiveWithPython(inner, {{"../evil.txt", "x"}});
  std::string outerBad = dir_.path() + "/outer-bad.zip";
  std::string innerBad = dir_.path() + "/inner-bad.zip";
  MakeArchiveWithPython(outerBad, {{"../outer.z", ReadFile(inner)}});
  MakeArchiveWithPython(innerBad, {{"ok.z", ReadFile(inner)}});
  // outer-bad fails on its outer entry name before anything is extracted; inner-bad extracts ok.z
  // and then refuses the document name it reads from it.
  EXPECT_EQ(Unpack(outerBad), UnpackOutcome::kFailed);
  EXPECT_EQ(Unpack(innerBad), UnpackOutcome::kFailed);
  EXPECT_FALSE(PathExists(dir_.path() + "/outer.z"));
  // dest_ + "../evil.txt" would resolve to this path.
  EXPECT_FALSE(PathExists(dir_.path() + "/evil.txt"));
  EXPECT_TRUE(Files(dest_).empty());
}

}  // namespace
