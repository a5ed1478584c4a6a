// SendFiles end to end against a service whose answers the test writes,
// with the request compared byte for byte as the service receives it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/shell/file_system.h"
#include "platform/ui/backend.h"
#include "src/control/sendwell_ctrl.h"
#include "src/resources/identities.h"
#include "src/upload/derive_password.h"
#include "src/upload/file_list.h"
#include "tests/support/embedded_control.h"
#include "tests/support/event_recorder.h"
#include "tests/support/fake_service.h"
#include "tests/support/module_object.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::AdviseEvents;
using testing_support::EmbedControl;
using testing_support::EventRecorder;
using testing_support::FakeReply;
using testing_support::FakeRequest;
using testing_support::FakeService;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::Reply;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

// The body's opening delimiter line, the same text UploadPreamble starts with.
constexpr char kBoundaryLine[] = "-----------------------------7d03e333900572\r\n";
// The closing delimiter written after the archive bytes; the body must end with exactly this text.
constexpr char kTrailer[] = "\n\n-----------------------------7d03e333900572--\r\n";

// Each test gets a fake service, a scratch folder with a docs subfolder, a 400 by 300 page and one
// embedded control that reports its events to events_.
class SendFilesTest : public testing_support::ModuleObjectTest {
 protected:
  void SetUp() override {
    ModuleObjectTest::SetUp();
    page_ = ui::GetBackend().CreatePage(400, 300);
    control_ = NewControl(&events_);
    mkdir((dir_.path() + "/docs").c_str(), 0700);
  }
  // Releases the fixture's control and every extra control that NewControl made, before the module
  // object is torn down.
  void TearDown() override {
    control_->Release();
    for (auto* c : others_) c->Release();
    ModuleObjectTest::TearDown();
  }

  // An activated control of the same account whose events go to `events`.
  CSendwellCtrl* NewControl(EventRecorder* events) {
    auto* control = EmbedControl(page_, 60, 40);
    // The control posts to the fake service, so every upload shows up in service_.requests().
    control->Domain = service_.domain();
    control->Acct = "My Acct";
    control->SubAcct = "";
    control->FolderID = "F9";
    control->TargetSubAcct = "T";
    // These values reappear verbatim in the command file that the first test unpacks.
    control->m_docType = "invoice";
    AdviseEvents(control, events);
    return control;
  }

  // Writes a document under docs/ and returns its full path, ready to be queued.
  std::string Doc(const std::string& name, const std::string& content) {
    std::string path = dir_.path() + "/docs/" + name;
    WriteFile(path, content);
    return path;
  }

  static std::string AppName() { return AfxGetModule()->AppName(); }

  // SendFiles returns nothing; returning zero lets a test wrap the call in an expectation.
  int CallSendFiles() {
    control_->SendFiles();
    return 0;
  }

  // Registers the service's answer to the upload script; the refused case passes 403 here instead
  // of 200.
  void Accept(int status = 200) {
    service_.On("POST", "/ws/UploadScript1.asp",
                [status](const FakeRequest&) { return Reply(status, "stored\r\n"); });
  }

  // The titles of the windows in the simulated user's log, in log order.
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (const auto& e : ui::GetUser().log()) captions.push_back(e.title);
    return captions;
  }

  FakeService service_;
  ScopedTempDir dir_;
  ui::PageWindow* page_ = nullptr;
  CSendwellCtrl* control_ = nullptr;
  EventRecorder events_;
  EventRecorder otherEvents_;  // for controls in others_
  std::vector<CSendwellCtrl*> others_;
};

// Checks the body piece by piece: delimiter, disposition with the raw archive path, part header,
// archive bytes, trailer.
TEST_F(SendFilesTest, PostsTheArchiveExactlyAsTheServiceExpectsIt) {
  Accept();
  std::string a = Doc("report one.doc", "first document");
  std::string b = Doc("b.txt", "second");
  control_->m_fileQueue = {a, b};
  EXPECT_EQ(CallSendFiles(), 0);
  ASSERT_EQ(service_.requests().size(), 1u);
  const FakeRequest request = service_.requests()[0];
  EXPECT_EQ(request.headers.at("Content-Type"),
            "multipart/form-data; boundary=---------------------------7d03e333900572");
  EXPECT_EQ(request.headers.at("User-Agent"), AppName());  // the module's name
  // Content-Length equals the body's size, so the length declared to SendRequestEx (preamble plus
  // archive plus trailer) matches what was written.
  EXPECT_EQ(request.headers.at("Content-Length"), std::to_string(request.body.size()));

  const std::string& body = request.body;
  std::string disposition = "Content-Disposition: form-data; name='FILE1'; filename= ";
  ASSERT_EQ(body.compare(0, strlen(kBoundaryLine), kBoundaryLine), 0);
  ASSERT_EQ(body.compare(strlen(kBoundaryLine), disposition.size(), disposition), 0);
  size_t pathStart = strlen(kBoundaryLine) + disposition.size();
  size_t pathEnd = body.find("\r\n", pathStart);
  std::string path = body.substr(pathStart, pathEnd - pathStart);
  // The archive's path, unquoted, blanks and an empty sub-account as they are.
  EXPECT_EQ(path.rfind(control_->m_tempDir + "My Acct^", 0), 0u) << path;
  // ArchiveName joins account, seconds and sub-account with ^, so an empty SubAcct makes the name
  // end in ^.pcv, as in My Acct^100^.pcv.
  EXPECT_EQ(path.substr(path.size() - 5), "^.pcv");
  std::string partHead = "\r\nContent-Type: application/octet-stream\r\n\r\n";
  ASSERT_EQ(body.compare(pathEnd, partHead.size(), partHead), 0);
  size_t archiveStart = pathEnd + partHead.size();
  ASSERT_EQ(body.substr(body.size() - strlen(kTrailer)), kTrailer);
  // The delimiter line is 45 bytes, the disposition up to the path 56 and the part header 44, so
  // the archive starts 145 bytes plus the path's length into the body.
  EXPECT_EQ(archiveStart, 145 + path.size());

  // The archive between them is the two-level archive, command file last.
  std::string archive = dir_.path() + "/received.pcv";
  // Cuts out the bytes between the part header and the trailer and writes them to disk, so the
  // system unzip can open them; the test needs unzip on the PATH.
  WriteFile(archive, body.substr(archiveStart, body.size() - strlen(kTrailer) - archiveStart));
  std::string out = dir_.path() + "/out";
  mkdir(out.c_str(), 0700);
  ASSERT_EQ(system(("cd '" + out + "' && unzip -q '" + archive + "'").c_str()), 0);
  // The outer archive holds CMDFILE, whose text is exactly CommandText's for this control, with
  // the empty sub-account left as an empty value.
  EXPECT_EQ(ReadFile(out + "/CMDFILE"),
            "$SENDWELL:\n$ACCOUNT:My Acct\n$SUBACCT:\n$FOLDERID:F9\n$DOMAIN:" + service_.domain() +
                "\n$TARGETSUBACCT:T\n$DOCTYPE:invoice\n");
  char password[kDerivedPasswordLength + 1];
  DerivePassword("report one.doc", password);
  // The first document is inside the inner 0.z, which opens with the password DerivePassword gives
  // for that document's name.
  EXPECT_EQ(system(("cd '" + out + "' && unzip -q -P " + password + " 0.z").c_str()), 0);
  EXPECT_EQ(ReadFile(out + "/report one.doc"), "first document");

  // Sent: the queue is empty, the workspace clean, the user told, the page too.
  EXPECT_TRUE(control_->m_fileQueue.empty());
  // Nothing is left queued, so the recount gives zero, and the temp folder holds neither the
  // archive nor the command file's folder.
  EXPECT_EQ(control_->m_queuedMB, 0);
  EXPECT_TRUE(ListFolder(control_->m_tempDir).empty());
  EXPECT_EQ(events_.received, 1);
  // The last message is the sent notice, captioned Kelmarsh and owned by the control.
  EXPECT_EQ(ui::GetUser().log().back().title, "Kelmarsh");
  EXPECT_EQ(ui::GetUser().log().back().text,
            "Your file(s) have been sent to the server for posting.\n\n If they don't appear in "
            "your Stackel immediately,\n click on the folder to refresh.");
  EXPECT_EQ(ui::GetUser().log().back().owner, "control");
}

// An empty queue returns at once: no message, no completion event, no request.
TEST_F(SendFilesTest, AnEmptyQueueDoesNothing) {
  Accept();
  CallSendFiles();
  EXPECT_TRUE(ui::GetUser().log().empty());
  EXPECT_EQ(events_.received, 0);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(SendFilesTest, APackingFailureKeepsTheQueueAndTellsNoOneButTheUser) {
  Accept();
  std::string a = Doc("a.txt", "a");
  // A pipe that got into the queue (the list's own Browse takes what it is
  // given) must fail the packing, not wait for a writer for ever.
  std::string pipe = dir_.path() + "/docs/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A missing file and a FIFO must each fail the packing; each round starts from a cleared user
  // log and the same two-entry queue.
  for (const std::string& unpackable : {dir_.path() + "/docs/gone.txt", pipe}) {
    ui::GetUser().Reset();
    control_->m_fileQueue = {a, unpackable};
    CallSendFiles();
    // The queue is as it was, because the command file appended for packing is removed again.
    EXPECT_EQ(control_->m_fileQueue, (std::vector<std::string>{a, unpackable}));
    // SendQueue returns before FireEvent here, so a packing failure raises no completion event.
    EXPECT_EQ(events_.received, 0);
    EXPECT_TRUE(service_.requests().empty());
    const ui::LogEntry& message = ui::GetUser().log().back();
    // The packing failure is captioned with the module's name, not Kelmarsh.
    EXPECT_EQ(message.title, AppName());
    EXPECT_EQ(message.text,
              "An error occurred preparing your files for upload. \n This may be caused by a "
              "lack of disk space.\n\nPlease verify that you have space on your primary drive "
              "and try again.");
    // Neither the partial archive nor the command file stays behind.
    EXPECT_TRUE(ListFolder(control_->m_tempDir).empty()) << unpackable;
  }

  // The next Send packs each document once and encrypts them all.
  control_->m_fileQueue = {a};
  // After both failures a plain send still works, and it fires the only event of this test.
  CallSendFiles();
  EXPECT_EQ(events_.received, 1);
}

TEST_F(SendFilesTest, AFailedOrRefusedUploadIsNotReportedAsSent) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::vector<std::string> expectedCaptions;
  };
  std::string a = Doc("a.txt", "a");
  // Three ways of not being sent; each case expects its dialogs' captions in order, the not-sent
  // notice, the queue kept, and one completion event.
  const Case cases[] = {
      {"refused by the service",
       [this] { Accept(403); },
       {"Prepare Files Status", "File Transfer Status", "Kelmarsh"}},
      {"unreachable",
       [this] { control_->Domain = "127.0.0.1:1"; },
       {"Prepare Files Status", "WARNING", "Kelmarsh"}},
      {"cancelled",
       [this] {
         Accept();
         // Escape stops the transfer; the standby dialog that follows is closed by its own Escape
         // after a delay.
         ui::GetUser().AnswerWindow("File Transfer Status",
                                    [](ui::UserWindow& w) { w.key("Escape"); });
         ui::GetUser().AnswerWindow("Please standby....", [](ui::UserWindow& w) {
           w.after(3000, [&w] { w.key("Escape"); });
         });
       },
       // The person's own cancel is no internet failure to warn about.
       {"Prepare Files Status", "File Transfer Status", "Please standby....", "Kelmarsh"}},
  };
  for (const auto& k : cases) {
    ui::GetUser().Reset();
    events_.received = 0;
    // Restores the domain before each case, because the unreachable case overwrites it.
    control_->Domain = service_.domain();
    k.setUp();
    control_->m_fileQueue = {a};
    CallSendFiles();
    // The cancelled case shows no WARNING, because PostArchive warns only when the person did not
    // stop the transfer.
    EXPECT_EQ(Captions(), k.expectedCaptions) << k.name;
    EXPECT_EQ(ui::GetUser().log().back().text,
              "Your file(s) could not be sent to the server.\n\nThey are still in your list of "
              "files; please try again later.")
        << k.name;
    EXPECT_EQ(control_->m_fileQueue, std::vector<std::string>{a}) << k.name;
    EXPECT_TRUE(ListFolder(control_->m_tempDir).empty()) << k.name;  // archive deleted
    // A failed post still reaches FireEvent, unlike a packing failure.
    EXPECT_EQ(events_.received, 1) << k.name;                        // the page still hears of it
  }
}

TEST_F(SendFilesTest, AccountNamesThatCouldNameAnotherPlaceAreRefusedBeforeAnythingIsWritten) {
  Accept();
  std::string a = Doc("a.txt", "a");
  // A parent-folder path, a backslash and a newline in Acct must each be refused before anything
  // is written.
  for (const char* acct : {"../../etc", "a\\b", "line\nbreak"}) {
    ui::GetUser().Reset();
    control_->Acct = acct;
    control_->m_fileQueue = {a};
    CallSendFiles();
    EXPECT_EQ(control_->m_fileQueue, std::vector<std::string>{a}) << acct;
    EXPECT_TRUE(ListFolder(control_->m_tempDir).empty()) << acct;
    // The refusal notice is the only window shown: no packing or transfer dialog opens.
    EXPECT_EQ(ui::GetUser().log().size(), 1u) << acct;
  }
  EXPECT_EQ(events_.received, 0);
  EXPECT_TRUE(service_.requests().empty());
}

// Two uploads back to back, likely within one second, each get their own archive and both reach
// the service.
TEST_F(SendFilesTest, TwoUploadsInTheSameSecondAreBothSent) {
  Accept();
  control_->m_fileQueue = {Doc("a.txt", "a")};
  CallSendFiles();
  control_->m_fileQueue = {Doc("b.txt", "b")};
  CallSendFiles();
  EXPECT_EQ(service_.requests().size(), 2u);
  EXPECT_EQ(events_.received, 2);
}

TEST_F(SendFilesTest, OnlyThePathsSentLeaveTheQueue) {
  Accept();
  std::string a = Doc("a.txt", "a"), b = Doc("b.txt", "b");
  std::string late = Doc("late.txt", "dropped while the transfer ran");
  control_->SubAcct = "S";
  control_->IgnoreLimit = TRUE;
  constexpr char kTransfer[] = "File Transfer Status";
  constexpr char kPacking[] = "Prepare Files Status";
  struct Case {
    const char* name;
    const char* during;                // the dialog open while the page and the person act
    bool pageEmpties;                  // the page's EmptyList
    std::vector<std::string> dropped;  // then the person's drop
    std::vector<std::string> left;
  };
  // Each case names the dialog during which the page may empty the list and the person may drop
  // files, and lists what must stay queued afterwards.
  const Case cases[] = {
      {"nothing meanwhile", kTransfer, false, {}, {}},
      {"a new file dropped", kTransfer, false, {late}, {late}},
      {"a sent file dropped again", kTransfer, false, {a}, {a}},
      {"the list emptied", kTransfer, true, {}, {}},
      {"the list emptied, then a drop", kTransfer, true, {late}, {late}},
      {"the list emptied, then a sent file dropped again", kTransfer, true, {a}, {a}},
      {"the list emptied before packing, then a sent file dropped again", kPacking, true, {a}, {a}},
  };
  for (const auto& k : cases) {
    ui::GetUser().Reset();
    // The answer runs while that dialog is modal, so it acts while SendQueue is blocked in
    // DoModal.
    ui::GetUser().AnswerWindow(k.during, [&](ui::UserWindow&) {
      if (k.pageEmpties) control_->EmptyList();
      if (!k.dropped.empty()) ui::GetBackend().DropFiles(control_->window(), k.dropped);
    });
    control_->m_fileQueue = {a, b};
    // Paints the slot before the upload, while a and b are queued.
    control_->window()->pixels();
    CallSendFiles();
    // Removing the first occurrence of a and b leaves a copy of a dropped again; after an
    // EmptyList, m_emptyListCount has moved, nothing is removed, and only what came since is left.
    EXPECT_EQ(control_->m_fileQueue, k.left) << k.name;
    // Each file left is a few bytes and rounds up to one drop unit, so m_queuedMB equals the
    // number of files left.
    EXPECT_EQ(control_->m_queuedMB, static_cast<int32_t>(k.left.size())) << k.name;
    // The slot repaints for what is left.
    ui::Bitmap shown = control_->window()->pixels();
    control_->window()->Invalidate();
    EXPECT_EQ(shown.pixels, control_->window()->pixels().pixels) << k.name;
  }
  // Every case posts exactly once.
  EXPECT_EQ(service_.requests().size(), std::size(cases));
}

TEST_F(SendFilesTest, TheCompletionHandlerMayStartTheNextUploadOrOpenTheList) {
  Accept();
  std::string a = Doc("a.txt", "a"), b = Doc("b.txt", "b");
  // The first completion starts another upload from inside the handler, which works because
  // SendQueue clears s_inSendFiles before firing; the second completion opens the file list.
  events_.onEvent = [&] {
    if (events_.received == 1) {
      control_->m_fileQueue = {b};
      control_->SendFiles();
    } else {
      control_->Browse();
    }
  };
  // The list is dismissed with its Cancel button, which empties the queue and closes it.
  ui::GetUser().AnswerWindow("Sendwell File List",
                             [](ui::UserWindow& w) { w.click(CFileList::kIdCancel); });
  control_->m_fileQueue = {a};
  CallSendFiles();
  EXPECT_EQ(service_.requests().size(), 2u);
  EXPECT_EQ(events_.received, 2);
  EXPECT_EQ(Captions().back(), "Sendwell File List");
}

TEST_F(SendFilesTest, ASendAskedForDuringAnotherUploadRunsWhenItEnds) {
  Accept();
  CSendwellCtrl* second = NewControl(&otherEvents_);
  others_.push_back(second);
  second->Acct = "Second";
  std::string a = Doc("a.txt", "a"), b = Doc("b.txt", "b");
  std::string late = Doc("late.txt", "dropped while the transfer ran");
  control_->SubAcct = "S";
  control_->IgnoreLimit = TRUE;
  // All of this runs while control_'s transfer dialog is up and s_inSendFiles is set.
  ui::GetUser().AnswerWindow("File Transfer Status", [&](ui::UserWindow&) {
    ui::GetBackend().DropFiles(control_->window(), {late});
    control_->Browse();  // the list does not open during an upload
    second->m_fileQueue = {b};
    // The repeated call finds second already in s_waiting and takes no second reference.
    second->SendFiles();
    second->SendFiles();  // asked twice, sent once
    // control_ joins s_waiting behind second; its queued run will send late, which was dropped
    // during its own transfer.
    control_->SendFiles();
  });
  control_->m_fileQueue = {a};
  CallSendFiles();
  std::vector<FakeRequest> requests = service_.requests();
  ASSERT_EQ(requests.size(), 3u);
  // RunWaitingUploads takes the waiting controls oldest first.
  EXPECT_NE(requests[1].body.find("Second^"), std::string::npos);  // in the order asked
  EXPECT_NE(requests[2].body.find("My Acct^"), std::string::npos);
  EXPECT_TRUE(control_->m_fileQueue.empty());  // the drop went with the second call
  EXPECT_TRUE(second->m_fileQueue.empty());
  // control_ fires once for each of its two runs, and second fires once.
  EXPECT_EQ(events_.received, 2);
  EXPECT_EQ(otherEvents_.received, 1);
  std::vector<std::string> captions = Captions();
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "Sendwell File List"), 0);
}

}  // namespace
