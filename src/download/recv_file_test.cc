// RecvFile and ViewFile against a service whose every answer the test
// writes: the happy path, and each way a reply or a transfer can go wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/shell/desktop_folder.h"
#include "platform/shell/file_system.h"
#include "platform/ui/backend.h"
#include "platform/ui/clock.h"
#include "src/control/sendwell_ctrl.h"
#include "tests/support/download_archive.h"
#include "tests/support/embedded_control.h"
#include "tests/support/fake_service.h"
#include "tests/support/module_object.h"
#include "tests/support/python_archive.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::FakeReply;
using testing_support::FakeRequest;
using testing_support::FakeService;
using testing_support::MakeArchiveWithPython;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::Reply;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

// The path the download fetches: the served reference "\Downloads\R1\Report.ZIP" with slashes and
// in lower case, as ParseLocateReply builds it.
constexpr char kArchivePath[] = "/downloads/r1/report.zip";

// Each test gets a control embedded in a fresh page, pointed at the fake service with a fixed
// account and file id, a destination folder under a scoped temporary directory, and a one-document
// archive to serve.
class RecvFileTest : public testing_support::ModuleObjectTest {
 protected:
  void SetUp() override {
    ModuleObjectTest::SetUp();
    cwd_ = CurrentDirectory();  // each chosen folder becomes the current one
    page_ = ui::GetBackend().CreatePage(400, 300);
    control_ = testing_support::EmbedControl(page_, 60, 40);
    control_->Domain = service_.domain();
    control_->Acct = "A1";
    control_->FileID = "17";
    dest_ = dir_.path() + "/dest";
    mkdir(dest_.c_str(), 0700);
    // Tests that need other contents replace archive_ before calling ServeWell.
    archive_ = Archive({{"Report.doc", "the downloaded report"}});
  }
  void TearDown() override {
    // Restores the working directory that a chosen folder replaced, so each test starts from the
    // same one.
    SetCurrentDirectory(cwd_);
    control_->Release();
    ModuleObjectTest::TearDown();
  }

  std::string Archive(const std::vector<std::pair<std::string, std::string>>& documents) {
    // The counter gives each archive its own file name, so repeated calls do not overwrite one
    // another.
    std::string path = dir_.path() + "/served" + std::to_string(++archives_) + ".zip";
    // The "src" folder is shared by every call; a failing mkdir because it already exists is
    // ignored.
    mkdir((dir_.path() + "/src").c_str(), 0700);
    testing_support::MakeDownloadArchive(path, dir_.path() + "/src", documents);
    return ReadFile(path);
  }

  // The service as it should answer.
  void ServeWell() {
    service_.On("POST", "/ws/xfile.asp",
                [](const FakeRequest&) { return Reply(200, "\\Downloads\\R1\\Report.ZIP\r\n"); });
    // Copied into the handler, which then serves the archive as it was when ServeWell ran, even if
    // archive_ changes later.
    std::string archive = archive_;
    service_.On("GET", kArchivePath,
                [archive](const FakeRequest&) { return Reply(200, archive, "application/zip"); });
    service_.On("POST", "/ws/cleanup.asp",
                [](const FakeRequest&) { return Reply(200, "done\r\n"); });
  }

  std::vector<std::string> Requests() {
    std::vector<std::string> lines;
    // Requests in arrival order as "METHOD path", so a test can compare the whole sequence.
    for (const auto& r : service_.requests()) lines.push_back(r.method + " " + r.path);
    return lines;
  }

  // The first log entry with this title, or null when there is none.
  const ui::LogEntry* Find(const std::string& title) {
    for (const auto& e : ui::GetUser().log()) {
      if (e.title == title) return &e;
    }
    return nullptr;
  }

  FakeService service_;
  ScopedTempDir dir_;
  std::string cwd_;
  ui::PageWindow* page_ = nullptr;
  CSendwellCtrl* control_ = nullptr;
  std::string dest_;
  std::string archive_;
  int archives_ = 0;
};

// Covers the whole successful run: three requests in order, an encoded form, the expected headers,
// and the archive unpacked into the chosen folder and then deleted from the workspace.
TEST_F(RecvFileTest, FetchesUnpacksAndTellsTheServiceWhenDone) {
  ServeWell();
  // Space, "&" and "/" become %20, %26 and %2F in the form body, while letters and digits pass
  // unchanged.
  control_->Acct = "a b&c";
  control_->SubAcct = "S/1";
  std::string before = CurrentDirectory();
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_TRUE(control_->RecvFile());
  EXPECT_EQ(ReadFile(dest_ + "/Report.doc"), "the downloaded report");
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"POST /ws/xfile.asp", "GET /downloads/r1/report.zip",
                                      "POST /ws/cleanup.asp"}));
  const FakeRequest locate = service_.requests()[0];
  // Form values are encoded, and the declared length is what was sent.
  EXPECT_EQ(locate.body, "acct=a%20b%26c&FileID=17&subacct=S%2F1&targetSubAcct=");
  EXPECT_EQ(locate.headers.at("Content-Length"), std::to_string(locate.body.size()));
  EXPECT_EQ(locate.headers.at("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(locate.headers.at("User-Agent"), "Vaultry_Sendwell_Client");
  // DownLoadedFileName still names the workspace file after it is deleted, using the reference's
  // lower-case name.
  EXPECT_EQ(control_->DownLoadedFileName, control_->m_tempDir + "report.zip");
  EXPECT_FALSE(PathExists(control_->DownLoadedFileName));  // unpacked and deleted
  // Entry 0 is the folder chooser, the first thing the person sees.
  EXPECT_EQ(ui::GetUser().log()[0].kind, "folder");
  EXPECT_EQ(ui::GetUser().log()[0].title, "Select a folder to download into:");
  EXPECT_EQ(ui::GetUser().log()[0].text, before);  // the current directory preselected
  EXPECT_EQ(CurrentDirectory(), dest_);            // and the choice becomes it
  ASSERT_NE(Find("Kelmarsh Sendwell"), nullptr);
  EXPECT_EQ(Find("Kelmarsh Sendwell")->text, "Files have been successfully retrieved.");
  SetCurrentDirectory(before);
}

// ViewFile leaves the document in the workspace itself instead of a chosen folder, and m_viewMode
// is clear again afterwards.
TEST_F(RecvFileTest, ViewFilePlacesTheDocumentInTheWorkspaceQuietly) {
  ServeWell();
  EXPECT_TRUE(control_->ViewFile());
  EXPECT_FALSE(control_->m_viewMode);
  EXPECT_EQ(ReadFile(control_->m_tempDir + "Report.doc"), "the downloaded report");
  // Only the transfer shows: no chooser, no prompt, no message.
  ASSERT_EQ(ui::GetUser().log().size(), 1u);
  EXPECT_EQ(ui::GetUser().log()[0].title, "File Transfer Status");
}

// While a view's transfer dialog is open, a nested ViewFile or RecvFile returns FALSE and
// m_viewMode stays TRUE; the outer view still completes.
TEST_F(RecvFileTest, ADownloadCalledDuringAViewIsRefusedAndLeavesTheViewAlone) {
  ServeWell();
  // A view replaces the workspace's copy without asking.
  WriteFile(control_->m_tempDir + "Report.doc", "an older view");
  std::vector<BOOL> nested;
  ui::GetUser().AnswerWindow("File Transfer Status", [&](ui::UserWindow&) {
    // The page's handlers run here, inside the transfer dialog.
    nested = {control_->m_viewMode, control_->ViewFile(), control_->RecvFile(),
              control_->m_viewMode};
  });
  EXPECT_TRUE(control_->ViewFile());
  // In order: in view mode, nested view refused, nested download refused, still in view mode.
  EXPECT_EQ(nested, (std::vector<BOOL>{TRUE, FALSE, FALSE, TRUE}));
  EXPECT_FALSE(control_->m_viewMode);
  EXPECT_EQ(ReadFile(control_->m_tempDir + "Report.doc"), "the downloaded report");
  ASSERT_EQ(ui::GetUser().log().size(), 1u);  // no prompt, no message
  // Only the outer view's three requests reached the service; the refused calls sent none.
  EXPECT_EQ(Requests().size(), 3u);
}

TEST_F(RecvFileTest, AReplyLineNotCompleteWithinItsWindowCountsAsNone) {
  // The locate reply's headers come at once, its line 6 s later: past the
  // 5 s window, so nothing is fetched.
  service_.On("POST", "/ws/xfile.asp", [](const FakeRequest&) {
    FakeReply reply = Reply(200, "\\Downloads\\R1\\Report.ZIP\r\n");
    // Pausing after 0 bytes holds the whole line back for 6000 ms, past the 5000 ms locate window.
    reply.pauseAfter = 0;
    reply.pauseMs = 6000;
    return reply;
  });
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_FALSE(control_->RecvFile());
  // Only the locate request was made, because the missing line ends the call before any fetch.
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(ui::GetUser().log().size(), 1u);  // the chooser only

  // Half a "$" line in time and the rest after the clean-up's 100 ms: not
  // shown, and the documents are placed all the same.
  ServeWell();
  service_.On("POST", "/ws/cleanup.asp", [](const FakeRequest&) {
    FakeReply reply = Reply(200, "$Too late to be shown\r\n");
    // Four bytes, "$Too", arrive in time; the 1000 ms pause outlasts the 100 ms clean-up window,
    // so no complete line is read.
    reply.pauseAfter = 4;
    reply.pauseMs = 1000;
    return reply;
  });
  ui::GetUser().Reset();
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_TRUE(control_->RecvFile());
  EXPECT_EQ(ReadFile(dest_ + "/Report.doc"), "the downloaded report");
  // No report is shown, because the half line never completed.
  EXPECT_EQ(Find("Error Occurred"), nullptr);
  EXPECT_EQ(Requests().back(), "POST /ws/cleanup.asp");
}

// Each unusable reply is shown under "Error Occurred" with the reason that ParseLocateReply and
// CanReceive build, and nothing is fetched.
TEST_F(RecvFileTest, AnUnusableReferenceSaysWhatIsWrong) {
  struct Case {
    std::string reply;
    const char* message;
  };
  // The over-long reference is kTooLong, so it gets the fixed too-long message rather than a
  // reason of its own.
  const Case cases[] = {
      {"\\downloads\\..\r\n",
       "The file cannot be downloaded: the reference the service gave, \"\\downloads\\..\", "
       "ends in \"..\" and so names no file."},
      {"\\downloads\\\r\n",
       "The file cannot be downloaded: the reference the service gave, \"\\downloads\\\", "
       "ends in a folder separator and so names no file."},
      {std::string("\\down\x01loads\\a.zip\r\n"),
       "The file cannot be downloaded: the reference the service gave holds a control "
       "character."},
      {"\\" + std::string(300, 'a') + ".zip\r\n",
       "The file cannot be downloaded: its name or the chosen folder is too long."},
  };
  for (const auto& k : cases) {
    // Reset for each case, so Find sees this case's message and not an earlier one.
    ui::GetUser().Reset();
    std::string reply = k.reply;
    service_.On("POST", "/ws/xfile.asp", [reply](const FakeRequest&) { return Reply(200, reply); });
    ui::GetUser().AnswerFolder(dest_);
    EXPECT_FALSE(control_->RecvFile());
    ASSERT_NE(Find("Error Occurred"), nullptr) << k.reply;
    EXPECT_EQ(Find("Error Occurred")->text, k.message);
  }
  // One locate request per case, with no clean-up request either, since nothing was fetched.
  EXPECT_EQ(Requests().size(), std::size(cases));  // nothing fetched
}

// With an empty m_tempDir, both calls show the reason and return before the chooser or any
// request.
TEST_F(RecvFileTest, WithoutAWorkspaceNothingIsAskedOrRequested) {
  control_->m_tempDir.clear();
  EXPECT_FALSE(control_->RecvFile());
  EXPECT_FALSE(control_->ViewFile());
  EXPECT_TRUE(service_.requests().empty());
  ASSERT_EQ(ui::GetUser().log().size(), 2u);  // no chooser: the reason, twice
  EXPECT_EQ(ui::GetUser().log()[0].text,
            "The file cannot be downloaded: there is no private folder for temporary files to "
            "receive it in.");
}

// The "$" text is shown as it is, owned by the control's window, and the call ends after the one
// request.
TEST_F(RecvFileTest, AnErrorReportEndsTheCallWithItsText) {
  service_.On("POST", "/ws/xfile.asp",
              [](const FakeRequest&) { return Reply(200, "$No such document\r\n"); });
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_FALSE(control_->RecvFile());
  ASSERT_NE(Find("Error Occurred"), nullptr);
  EXPECT_EQ(Find("Error Occurred")->text, "No such document");
  EXPECT_EQ(Find("Error Occurred")->owner, "control");
  EXPECT_EQ(Requests().size(), 1u);
}

// An empty body never gives a complete line, so ReadReplyLine waits out the full 5000 ms on the
// clock before the call gives up.
TEST_F(RecvFileTest, AnEmptyReplyIsWaitedForFiveSecondsThenGivenUp) {
  service_.On("POST", "/ws/xfile.asp", [](const FakeRequest&) { return Reply(200, ""); });
  ui::GetUser().AnswerFolder(dest_);
  int64_t start = ui::NowMs();
  EXPECT_FALSE(control_->RecvFile());
  EXPECT_GE(ui::NowMs() - start, 5000);
  EXPECT_EQ(ui::GetUser().log().size(), 1u);  // the chooser only
  EXPECT_EQ(Requests().size(), 1u);
}

// A 302 fails the status check, so it is shown under the script's name and only that one request
// reaches the service.
TEST_F(RecvFileTest, ARedirectOnTheFirstStepIsAFailingStatus) {
  service_.On("POST", "/ws/xfile.asp", [](const FakeRequest&) {
    FakeReply reply = Reply(302, "moved\r\n");
    reply.headers["Location"] = "https://example.invalid/";
    return reply;
  });
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_FALSE(control_->RecvFile());
  ASSERT_NE(Find("/ws/xfile.asp"), nullptr);
  EXPECT_EQ(Find("/ws/xfile.asp")->text, "Status Code is 302");
  EXPECT_EQ(Requests().size(), 1u);
}

// Cutting the clean-up reply at byte 0 gives a warning with no owner, yet the documents already
// fetched are placed and the call succeeds.
TEST_F(RecvFileTest, ACleanUpFailureIsShownButTheDocumentsArePlaced) {
  ServeWell();
  service_.On("POST", "/ws/cleanup.asp", [](const FakeRequest&) {
    FakeReply reply = Reply(200, "xxxxxxxxxx");
    reply.cutAfter = 0;
    return reply;
  });
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_TRUE(control_->RecvFile());
  EXPECT_EQ(ReadFile(dest_ + "/Report.doc"), "the downloaded report");
  ASSERT_NE(Find("WARNING"), nullptr);
  EXPECT_EQ(Find("WARNING")->owner, "none");
  EXPECT_EQ(Find("WARNING")->icon, "warning");
}

// A transfer cut halfway is no success: nothing is unpacked, no archive is left in the workspace,
// and clean-up is still requested because the status passed.
TEST_F(RecvFileTest, ATransferCutOffIsNoSuccessAndLeavesNoPartialArchive) {
  ServeWell();
  std::string archive = archive_;
  service_.On("GET", kArchivePath, [archive](const FakeRequest&) {
    FakeReply reply = Reply(200, archive, "application/zip");
    reply.cutAfter = static_cast<int64_t>(archive.size() / 2);
    return reply;
  });
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_FALSE(control_->RecvFile());
  EXPECT_FALSE(PathExists(control_->m_tempDir + "report.zip"));
  EXPECT_FALSE(PathExists(dest_ + "/Report.doc"));
  EXPECT_EQ(Requests().back(), "POST /ws/cleanup.asp");  // clean-up all the same
}

// An HTML page served with status 200 passes the status check but is no archive, so no success
// message appears and an "Error" entry is logged.
TEST_F(RecvFileTest, AnErrorPageServedAsTheArchiveIsNoSuccess) {
  ServeWell();
  service_.On("GET", kArchivePath, [](const FakeRequest&) {
    return Reply(200, "<html>Internal error</html>", "text/html");
  });
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_FALSE(control_->RecvFile());
  EXPECT_EQ(Find("Kelmarsh Sendwell"), nullptr);
  ASSERT_NE(Find("Error"), nullptr);
}

TEST_F(RecvFileTest, HostileNamesWriteNothingOutsideTheTwoFolders) {
  // A reference whose last part is not a file name, then entry names that
  // climb out of the folders.
  service_.On("POST", "/ws/xfile.asp",
              [](const FakeRequest&) { return Reply(200, "\\downloads\\..\r\n"); });
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_FALSE(control_->RecvFile());
  EXPECT_EQ(Requests().size(), 1u);

  // The inner archive's entry climbs two levels; the outer archive holds copies of it under a
  // parent-relative, an absolute and a plain name.
  std::string inner = dir_.path() + "/inner.zip";
  MakeArchiveWithPython(inner, {{"../../evil.txt", "x"}});
  std::string hostile = dir_.path() + "/hostile.zip";
  MakeArchiveWithPython(
      hostile,
      {{"../outside.z", ReadFile(inner)}, {"/abs.z", ReadFile(inner)}, {"ok.z", ReadFile(inner)}});
  archive_ = ReadFile(hostile);
  ServeWell();
  ui::GetUser().AnswerFolder(dest_);
  control_->RecvFile();
  EXPECT_FALSE(PathExists(dir_.path() + "/evil.txt"));
  EXPECT_FALSE(PathExists(dir_.path() + "/outside.z"));
  EXPECT_FALSE(PathExists("/abs.z"));
  // The destination stays empty even though one outer entry has a plain name.
  EXPECT_TRUE(ListFolder(dest_).empty());
}

// Cancelling the chooser sends nothing; a closed port and an unparsable domain each make the call
// return FALSE, the first with a warning.
TEST_F(RecvFileTest, CancellingTheChooserOrAnUnreachableServiceEndsQuietlyOrWithAWarning) {
  // Answering with no folder cancels the chooser.
  ui::GetUser().AnswerFolder(std::nullopt);
  EXPECT_FALSE(control_->RecvFile());
  EXPECT_TRUE(service_.requests().empty());

  // Nothing listens on this port in the test, so the connection fails and a warning is shown.
  control_->Domain = "127.0.0.1:1";
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_FALSE(control_->RecvFile());
  ASSERT_NE(Find("WARNING"), nullptr);
  control_->Domain = "not a host";
  ui::GetUser().AnswerFolder(dest_);
  EXPECT_FALSE(control_->RecvFile());
}

}  // namespace
