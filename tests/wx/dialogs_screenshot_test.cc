// Every dialog and message box of the module on real windows: each is
// shown as the system shows it, saved as <build>/screenshots/<name>.png and
// answered by the scripted user, and what it showed is checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/message_box.h"
#include "platform/inet/internet_session.h"
#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"
#include "src/control/sendwell_ctrl.h"
#include "src/download/overwrite_prompt.h"
#include "src/download/standby_dlg.h"
#include "src/transport/sync_session.h"
#include "src/transport/xfer_status_dlg.h"
#include "src/upload/file_list.h"
#include "src/upload/zip_status_dlg.h"
#include "tests/support/embedded_control.h"
#include "tests/support/fake_service.h"
#include "tests/support/module_object.h"
#include "tests/support/temp_dir.h"
#include "tests/wx/display_fixture.h"

namespace {

using testing_support::FakeRequest;
using testing_support::FakeService;
using testing_support::Reply;
using testing_support::SaveScreenshot;
using testing_support::ScopedTempDir;
using testing_support::WindowFrame;
using testing_support::WriteFile;

// Long enough for the window manager to frame a new window and for it to
// paint.
constexpr int kSettleMs = 400;

class DialogScreenshotTest : public testing_support::ModuleObjectTest {
 protected:
  static void SetUpTestSuite() {
    testing_support::StartDisplay();
    ModuleObjectTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    ModuleObjectTest::TearDownTestSuite();
    testing_support::StopDisplay();
  }
  void SetUp() override {
    if (!testing_support::DisplayStarted()) GTEST_SKIP() << "no display";
    ModuleObjectTest::SetUp();
  }
  void TearDown() override {
    for (CSendwellCtrl* c : controls_) c->Release();
    ModuleObjectTest::TearDown();
  }

  // Saves `title`'s window once it has settled, then lets `answer` close it.
  void Shoot(const std::string& title, const std::string& name,
             std::function<void(ui::UserWindow&)> answer) {
    ui::GetUser().AnswerWindow(title, [title, name, answer](ui::UserWindow& w) {
      w.after(kSettleMs, [&w, title, name, answer] {
        EXPECT_TRUE(SaveScreenshot(WindowFrame(title), name)) << name;
        answer(w);
      });
    });
  }

  CSendwellCtrl* Control(ui::PageWindow* page, int width, int height) {
    CSendwellCtrl* c = testing_support::EmbedControl(page, width, height);
    controls_.push_back(c);
    return c;
  }

  std::string File(const std::string& name, size_t size, char fill = 'x') {
    std::string path = dir_.path() + "/" + name;
    WriteFile(path, std::string(size, fill));
    return path;
  }

  ScopedTempDir dir_;
  std::vector<CSendwellCtrl*> controls_;
};

TEST_F(DialogScreenshotTest, MessageBoxesOfEachIcon) {
  struct Case {
    uint32_t type;
    const char* caption;
    const char* text;
    const char* icon;
    const char* name;
  } cases[] = {
      {MB_OK, "Kelmarsh Sendwell", "Account MB limit exceeded, files rejected.", "none",
       "messagebox-none"},
      {MB_OK | MB_ICONEXCLAMATION, "WARNING",
       "Could not connect to the server.\nCheck the connection and try again.", "warning",
       "messagebox-warning"},
      {MB_OK | MB_ICONSTOP, "Error", "Unable to unzip file to destination directory!", "stop",
       "messagebox-stop"},
  };
  for (const Case& c : cases) {
    std::string seen;
    Shoot(c.caption, c.name, [&seen](ui::UserWindow& w) {
      seen = w.message();
      w.key("Enter");
    });
    EXPECT_EQ(MessageBox(nullptr, c.text, c.caption, c.type), IDOK) << c.name;
    EXPECT_EQ(seen, c.text);
    const ui::LogEntry& entry = ui::GetUser().log().back();
    EXPECT_EQ(entry.icon, c.icon);
    EXPECT_EQ(entry.title, c.caption);
    EXPECT_EQ(entry.result, IDOK);
  }
}

// Moves half of a body and takes its picture then.
class HalfwayXferDlg : public CXferStatusDlg {
 public:
  bool shot = false;

 protected:
  void Refresh() override {
    CXferStatusDlg::Refresh();
    if (!shot && m_nDone * 2 >= m_nTotal) {
      shot = SaveScreenshot(WindowFrame("File Transfer Status"), "xfer-status-midway");
    }
  }
};

TEST_F(DialogScreenshotTest, TransferStatusMidway) {
  FakeService service;
  service.On("POST", "/echo", [](const FakeRequest& r) {
    return Reply(200, std::to_string(r.body.size()) + "\r\n");
  });
  std::string path = File("body.bin", 6 << 20, 'b');
  CInternetSession session("SendwellNewGUI");
  std::string host = service.domain().substr(0, service.domain().find(':'));
  auto port = static_cast<uint16_t>(std::stoi(service.domain().substr(host.size() + 1)));
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(host.c_str(), port));
  std::unique_ptr<CHttpFile> request(connection->OpenRequest("POST", "/echo", nullptr, 1, nullptr,
                                                             kPostVersion, kPostRequestFlags));
  request->SendRequestEx(6 << 20);
  HalfwayXferDlg dialog;
  dialog.m_bUpload = TRUE;
  dialog.m_pFile = request.get();
  dialog.m_strFileName = path;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(dialog.shot);
  EXPECT_EQ(dialog.m_nDone, 6 << 20);
  request->EndRequest();
}

// Takes the picture while the second of three files is being packed.
class PartWayZipDlg : public CZipStatusDlg {
 public:
  bool shot = false;
  int all = 0;
  void ShowAllFiles(int percent) override {
    all = percent;
    CZipStatusDlg::ShowAllFiles(percent);
  }
  void ShowCurrentFile(int percent) override {
    CZipStatusDlg::ShowCurrentFile(percent);
    if (!shot && all > 50 && all < 100 && percent > 20 && percent < 90) {
      shot = SaveScreenshot(WindowFrame("Prepare Files Status"), "zip-status-part-way");
    }
  }
};

TEST_F(DialogScreenshotTest, PackingPartWay) {
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    // Incompressible enough that packing reports progress along the way.
    std::string content(8 << 20, '\0');
    uint32_t x = 2463534242u + i;
    for (char& ch : content) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      ch = static_cast<char>(x);
    }
    std::string path = dir_.path() + "/doc" + std::to_string(i) + ".bin";
    WriteFile(path, content);
    files.push_back(path);
  }
  PartWayZipDlg dialog;
  dialog.m_strZipName = dir_.path() + "/out.zip";
  dialog.m_pFiles = &files;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_nZipResult, 0);
  EXPECT_TRUE(dialog.shot);
}

TEST_F(DialogScreenshotTest, FileListWithAndWithoutTheTypeSelector) {
  ui::PageWindow* page = ui::GetBackend().CreatePage(400, 200);
  CSendwellCtrl* control = Control(page, 100, 50);
  control->SubAcct = "S1";
  control->IgnoreLimit = TRUE;
  struct Case {
    const char* names;
    const char* codes;
    bool selector;
    const char* name;
  } cases[] = {
      {"Invoice|Sendwell Default Document|Letter", "INV|DEF|LTR", true, "file-list-types"},
      {"Invoice", "INV", false, "file-list-no-types"},
  };
  for (const Case& c : cases) {
    control->DocTypeNames = c.names;
    control->DocTypes = c.codes;
    bool shown = false;
    std::vector<std::string> items;
    Shoot("Sendwell File List", c.name, [&](ui::UserWindow& w) {
      shown = w.visible(CFileList::kIdDocTypeNames);
      items = w.items(CFileList::kIdFiles);
      w.click(CFileList::kIdCancel);
    });
    ui::GetBackend().DropFiles(control->window(),
                               {File("Quarterly report.pdf", 120000), File("notes.txt", 900)});
    EXPECT_EQ(shown, c.selector) << c.name;
    ASSERT_EQ(items.size(), 2u) << c.name;
    EXPECT_EQ(items[0], dir_.path() + "/notes.txt (900 bytes)");
    EXPECT_EQ(items[1], dir_.path() + "/Quarterly report.pdf (117 kb)");
  }
}

TEST_F(DialogScreenshotTest, ControlWindowEmptyAndFullOverAColouredPage) {
  ui::PageWindow* page = ui::GetBackend().CreatePage(200, 100);
  page->SetBackground(0x996633);  // #336699
  CSendwellCtrl* control = Control(page, 100, 50);
  testing_support::RunEventsFor(3 * kSettleMs);
  EXPECT_TRUE(SaveScreenshot(WindowFrame("Sendwell"), "control-empty-slot"));
  const ui::Bitmap empty = control->window()->pixels();
  control->m_fileQueue.push_back(File("queued.txt", 10));
  control->window()->Invalidate();
  testing_support::RunEventsFor(kSettleMs);
  EXPECT_TRUE(SaveScreenshot(WindowFrame("Sendwell"), "control-full-slot"));
  EXPECT_NE(control->window()->pixels().pixels, empty.pixels);
  control->m_fileQueue.clear();
}

// Takes its picture at the second of its sixty seconds.
class PartWayStandbyDlg : public CStandbyDlg {
 public:
  bool shot = false;

 protected:
  void OnTimer(int timerId) override {
    CStandbyDlg::OnTimer(timerId);
    if (m_nTicks == 2) {
      shot = SaveScreenshot(WindowFrame("Please standby...."), "standby-part-way");
      EndDialog(IDCANCEL);
    }
  }
};

TEST_F(DialogScreenshotTest, StandbyPartWay) {
  PartWayStandbyDlg dialog;
  dialog.DoModal();
  EXPECT_TRUE(dialog.shot);
  EXPECT_EQ(dialog.m_nTicks, 2);
}

TEST_F(DialogScreenshotTest, OverwritePromptForEachPresetChoice) {
  std::string deep =
      "/home/someone/Documents/Clients/Acme Holdings International/2024/"
      "Quarterly Reports/Final versions/Signed/";
  struct Case {
    int choice;
    std::string path;
    const char* name;
    bool newNameEnabled;
    bool overwriteAllEnabled;
  } cases[] = {
      {COverwritePrompt::kSkip, "/home/someone/Report.doc", "overwrite-skip", false, false},
      {COverwritePrompt::kOverwrite, "/home/someone/Report.doc", "overwrite-overwrite", false,
       true},
      {COverwritePrompt::kNewName, "/home/someone/Report.doc", "overwrite-new-name", true, false},
      {COverwritePrompt::kSkip, deep + "Report with a long name.doc", "overwrite-long-path", false,
       false},
  };
  for (const Case& c : cases) {
    bool newName = false, overwriteAll = false;
    std::string shown;
    Shoot("File Already Exists", c.name, [&](ui::UserWindow& w) {
      newName = w.enabled(COverwritePrompt::kIdNewName);
      overwriteAll = w.enabled(COverwritePrompt::kIdOverwriteAll);
      shown = w.text(COverwritePrompt::kIdPath);
      w.key("Escape");
    });
    COverwritePrompt prompt;
    prompt.m_strPath = c.path;
    prompt.m_strNewName = "Copy of Report.doc";
    prompt.m_nChoice = c.choice;
    EXPECT_EQ(prompt.DoModal(), IDCANCEL);
    EXPECT_EQ(newName, c.newNameEnabled) << c.name;
    EXPECT_EQ(overwriteAll, c.overwriteAllEnabled) << c.name;
    if (c.path.size() > 60) {
      EXPECT_NE(shown, c.path);
      EXPECT_NE(shown.find("..."), std::string::npos) << shown;
      EXPECT_TRUE(shown.ends_with("/Report with a long name.doc")) << shown;
    } else {
      EXPECT_EQ(shown, c.path);
    }
  }
}

TEST_F(DialogScreenshotTest, UploadConfirmation) {
  FakeService service;
  service.On("POST", "/ws/UploadScript1.asp",
             [](const FakeRequest&) { return Reply(200, "stored\r\n"); });
  ui::PageWindow* page = ui::GetBackend().CreatePage(400, 200);
  CSendwellCtrl* control = Control(page, 100, 50);
  control->Domain = service.domain();
  control->Acct = "Acct1";
  control->FolderID = "F9";
  control->TargetSubAcct = "T";
  control->m_fileQueue.push_back(File("letter.txt", 5000));
  std::string confirmation;
  Shoot("Kelmarsh", "upload-confirmation", [&](ui::UserWindow& w) {
    confirmation = w.message();
    w.click(1);
  });
  control->SendFiles();
  EXPECT_FALSE(confirmation.empty());
  EXPECT_EQ(service.requests().size(), 1u);
}

// The native choosers a person gets when nobody scripts them.
TEST_F(DialogScreenshotTest, FileOpenDialogAndFolderChooser) {
  struct Case {
    const char* name;
    std::function<bool()> open;
  } cases[] = {
      {"file-open",
       [] {
         std::vector<std::string> paths;
         return ui::GetBackend().ChooseFiles(nullptr, ui::FileChooserOptions(), &paths);
       }},
      {"folder-chooser",
       [this] {
         std::string folder;
         return ui::GetBackend().ChooseFolder(nullptr, "Select destination folder", dir_.path(),
                                              &folder);
       }},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(ui::GetUser().scripted());
    bool shot = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (!testing_support::ShootAndCancelFileChooser(c.name, &shot)) {
        timer.StartOnce(200);  // not up yet
      }
    });
    timer.StartOnce(1500);
    EXPECT_FALSE(c.open()) << c.name;
    EXPECT_TRUE(shot) << c.name;
    ASSERT_FALSE(ui::GetUser().log().empty());
    EXPECT_EQ(ui::GetUser().log().back().result, IDCANCEL);
  }
}

}  // namespace
