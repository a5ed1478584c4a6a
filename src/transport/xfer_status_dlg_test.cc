// The transfer dialog moving real bodies to and from the loopback service.
#include "src/transport/xfer_status_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/clock.h"
#include "server/test_pattern.h"
#include "src/transport/internet_warning.h"
#include "src/transport/sync_session.h"
#include "tests/support/loopback_server.h"
#include "tests/support/module_object.h"
#include "tests/support/sha256.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::Sha256Hex;
using testing_support::WriteFile;

// Records every refresh with the count it showed.
class RecordingXferDlg : public CXferStatusDlg {
 public:
  // One entry per Refresh call, holding m_nDone at that moment; Refresh itself does not change the
  // count.
  std::vector<int64_t> refreshedAt;

 protected:
  void Refresh() override {
    refreshedAt.push_back(m_nDone);
    CXferStatusDlg::Refresh();
  }
};

// Also reads the bar, as the person sees it, at every refresh.
class BarWatchingXferDlg : public RecordingXferDlg {
 public:
  // Set by the window callback once the dialog appears; while it is null, Refresh records no bar.
  ui::UserWindow* shown = nullptr;
  std::vector<ui::ProgressBar> bars;

 protected:
  void Refresh() override {
    // The bar is read after the base Refresh has called SetPos, so each entry pairs with the same
    // index in refreshedAt.
    RecordingXferDlg::Refresh();
    if (shown != nullptr) bars.push_back(shown->progress(kIdProgress));
  }

 private:
  static constexpr int kIdProgress = 203;
};

class XferStatusDlgTest : public testing_support::ModuleObjectTest {
 protected:
  static void SetUpTestSuite() {
    ModuleObjectTest::SetUpTestSuite();
    server_ = new LoopbackServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    ModuleObjectTest::TearDownTestSuite();
  }

  // Uploads `content` through the dialog to the echo route; returns the
  // echo's answer (empty when the request failed).
  std::string Upload(const std::string& content, RecordingXferDlg& dialog,
                     const std::string& query = "") {
    std::string path = dir_.path() + "/upload.bin";
    WriteFile(path, content);
    CInternetSession session("SendwellNewGUI");
    std::unique_ptr<CHttpConnection> connection(
        session.GetHttpConnection(server_->host().c_str(), server_->port()));
    std::unique_ptr<CHttpFile> request(
        connection->OpenRequest("POST", ("/test/echo" + query).c_str(), nullptr, 1, nullptr,
                                kPostVersion, kPostRequestFlags));
    // The declared body length is the file's size, so the dialog's Writes must supply exactly that
    // many bytes before EndRequest.
    request->SendRequestEx(content.size());
    dialog.m_bUpload = TRUE;
    dialog.m_pFile = request.get();
    dialog.m_strFileName = path;
    // DoModal returns only after Finish, so the local file is closed and the counts are final
    // here.
    dialog.DoModal();
    std::string answer;
    // A failed or cut-off request ends here with whatever answer was read, often none.
    try {
      request->EndRequest();
      char line[600];
      while (request->ReadString(line, sizeof line)) answer += line;
    } catch (const CInternetException&) {
    }
    return answer;
  }

  // Downloads the route into `destination` through the dialog.
  void Download(const std::string& route, const std::string& destination,
                RecordingXferDlg& dialog) {
    CSyncSession session(kDownloadAgent, INTERNET_OPEN_TYPE_PRECONFIG);
    std::unique_ptr<CHttpFile> response(
        session.OpenURL(server_->Url(route).c_str(), 1, INTERNET_FLAG_TRANSFER_BINARY));
    dialog.m_pFile = response.get();
    dialog.m_strFileName = destination;
    dialog.DoModal();
  }

  static LoopbackServer* server_;
  ScopedTempDir dir_;
};

LoopbackServer* XferStatusDlgTest::server_ = nullptr;

TEST_F(XferStatusDlgTest, UploadsEveryByteAndRefreshesEveryFifthChunkOfTenMegabytes) {
  std::string content(10485760, '\0');
  // Each byte depends on its index and on its 8192-byte block number (i >> 13), so a lost,
  // repeated or reordered chunk changes the hash.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + (i >> 13));
  RecordingXferDlg dialog;
  std::string answer = Upload(content, dialog);
  EXPECT_FALSE(dialog.m_bStop);
  EXPECT_EQ(dialog.m_nDone, 10485760);
  // 10485760 / 250 = 41943.04, truncated to 41943.
  EXPECT_EQ(dialog.m_nStep, 41943);
  EXPECT_NE(answer.find("length 10485760\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("sha256 " + Sha256Hex(content)), std::string::npos);
  ASSERT_GE(dialog.refreshedAt.size(), 3u);
  // A refresh needs m_nDone > m_nNextRefresh: 5 chunks give 40960, not past 41943, 6 give 49152;
  // the mark moves to 83886, passed at 11 chunks (90112), then to 125829, passed at 16 (131072).
  EXPECT_EQ(dialog.refreshedAt[0], 6 * 8192);
  EXPECT_EQ(dialog.refreshedAt[1], 11 * 8192);
  EXPECT_EQ(dialog.refreshedAt[2], 16 * 8192);
  // The first logged window is the dialog itself, ended with IDOK.
  EXPECT_EQ(ui::GetUser().log()[0].title, "File Transfer Status");
  EXPECT_EQ(ui::GetUser().log()[0].result, IDOK);
}

TEST_F(XferStatusDlgTest, SmallTransfersRefreshOnceOrNever) {
  struct Case {
    size_t size;
    size_t refreshes;
  };
  // The step is max(size / 250, 1): 0 bytes ends on the first empty read with no Count; 1 byte
  // counts 1, not past its mark of 1; 5000 (mark 20) and 8192 (mark 32) pass the mark with their
  // one chunk.
  for (const Case& k : {Case{0, 0}, Case{1, 0}, Case{5000, 1}, Case{8192, 1}}) {
    RecordingXferDlg dialog;
    std::string answer = Upload(std::string(k.size, 'u'), dialog);
    EXPECT_FALSE(dialog.m_bStop) << k.size;
    EXPECT_EQ(dialog.m_nDone, static_cast<int64_t>(k.size));
    EXPECT_EQ(dialog.m_nTotal, static_cast<int64_t>(k.size));
    EXPECT_EQ(dialog.refreshedAt.size(), k.refreshes) << k.size;
    EXPECT_NE(answer.find("length " + std::to_string(k.size) + "\n"), std::string::npos);
  }
  RecordingXferDlg one;
  Upload(std::string(5000, 'u'), one);
  // The only refresh follows the single 5000-byte chunk, so the text already shows the full count.
  EXPECT_EQ(one.m_strBytes, "5000 of 5000 bytes transferred...");
  EXPECT_EQ(one.m_strTitle, "Transferring " + dir_.path() + "/upload.bin");
}

TEST_F(XferStatusDlgTest, AConnectionDroppedMidUploadStopsWithoutCountingTheLostChunk) {
  RecordingXferDlg dialog;
  // 4 MiB against a service told to drop after 100000 bytes: the failing Write sets m_bStop
  // without counting its chunk, and the next tick finishes with IDCANCEL and closes the file.
  Upload(std::string(4 << 20, 'd'), dialog, "?drop_after=100000");
  EXPECT_TRUE(dialog.m_bStop);
  EXPECT_FALSE(dialog.m_bCancelled);  // a failure, not the person's choice
  EXPECT_LT(dialog.m_nDone, 4 << 20);
  EXPECT_EQ(dialog.m_hLocalFile, -1);
  EXPECT_EQ(ui::GetUser().log()[0].result, IDCANCEL);
}

TEST_F(XferStatusDlgTest, EscapeEndsTheTransferWithinOneTimerPeriod) {
  int64_t pressed = 0;
  // Escape arrives 150 ms after the window opens, while the 64 MiB upload is still moving.
  ui::GetUser().AnswerWindow("File Transfer Status", [&](ui::UserWindow& w) {
    w.after(150, [&] {
      pressed = ui::NowMs();
      w.key("Escape");
    });
  });
  RecordingXferDlg dialog;
  Upload(std::string(64 << 20, 'c'), dialog);
  int64_t ended = ui::NowMs();
  EXPECT_TRUE(dialog.m_bStop);
  EXPECT_TRUE(dialog.m_bCancelled);
  EXPECT_GT(pressed, 0);
  EXPECT_LT(dialog.m_nDone, 64 << 20);
  // The bound allows one 50 ms tick already running before the key is handled, then up to 100 ms
  // until the next tick sees m_bStop and calls Finish.
  EXPECT_LE(ended - pressed, CXferStatusDlg::kTimerPeriodMs + CXferStatusDlg::kTickBudgetMs);
  EXPECT_EQ(dialog.m_hLocalFile, -1);
}

TEST_F(XferStatusDlgTest, DownloadsWithAndWithoutALength) {
  // The body comes with a length, chunked, or ended by closing the connection; m_nTotal must be
  // 3000000 in all three, so GetLength has to yield the full size even without a length header.
  for (const char* framing : {"length", "chunked", "close"}) {
    RecordingXferDlg dialog;
    std::string out = dir_.path() + "/down-" + framing;
    Download("/test/download?bytes=3000000&framing=" + std::string(framing), out, dialog);
    EXPECT_FALSE(dialog.m_bStop) << framing;
    EXPECT_EQ(dialog.m_nTotal, 3000000) << framing;
    EXPECT_EQ(dialog.m_nDone, 3000000) << framing;
    std::string body = ReadFile(out);
    ASSERT_EQ(body.size(), 3000000u);
    std::string expected(body.size(), '\0');
    sendwell_server::FillPattern(0, expected.data(), expected.size());
    EXPECT_EQ(body, expected) << framing;
    // The 12000-byte step exceeds any 8191-byte read, so no mark is skipped: a refresh comes as
    // each 12000·k is passed, for k up to 249, since 3000000 is not past 250·12000.
    EXPECT_GE(dialog.refreshedAt.size(), 200u);
  }
}

TEST_F(XferStatusDlgTest, DownloadFailuresStopTheTransfer) {
  {
    RecordingXferDlg cutOff;
    // The cut must surface as a stop, not as a normal end of the body with IDOK.
    Download("/test/download?bytes=5000000&drop_after=1000000", dir_.path() + "/cut", cutOff);
    EXPECT_TRUE(cutOff.m_bStop);
    EXPECT_LT(cutOff.m_nDone, 5000000);
  }
  {
    RecordingXferDlg uncreatable;
    // open fails for a missing folder, so the first tick finishes at once with nothing read.
    Download("/test/download?bytes=100", dir_.path() + "/missing/folder/file", uncreatable);
    EXPECT_TRUE(uncreatable.m_bStop);
    EXPECT_EQ(uncreatable.m_nDone, 0);
  }
  {
    // A full disk: nothing that was not stored is counted.
    RecordingXferDlg full;
    // Writes to /dev/full fail with no space, and DownloadChunk stops before Count, so nothing is
    // counted.
    Download("/test/download?bytes=100000", "/dev/full", full);
    EXPECT_TRUE(full.m_bStop);
    EXPECT_EQ(full.m_nDone, 0);
  }
  {
    RecordingXferDlg empty;
    // A total of 0 gives step 1 and mark 1; the first read returns 0, so the dialog ends with IDOK
    // and no refresh.
    Download("/test/download?bytes=0", dir_.path() + "/empty", empty);
    EXPECT_FALSE(empty.m_bStop);
    EXPECT_EQ(empty.m_nTotal, 0);
    EXPECT_TRUE(empty.refreshedAt.empty());
  }
}

// 30 MB: a product of bytes and 100 that wrapped at 32 bits would show
// as nonsense long before the end.
TEST_F(XferStatusDlgTest, TheBarShowsThePercentageOfBytesSentAtEachRefresh) {
  struct Case {
    size_t size;
    int lastPercent;
  };
  // With 30 MiB, done × 100 exceeds 2^31 once done passes 21474836 bytes; 5000 bytes gives one
  // refresh, after its only chunk, at 100.
  for (const Case& k : {Case{30u << 20, 99}, Case{5000, 100}}) {
    SCOPED_TRACE(k.size);
    BarWatchingXferDlg dialog;
    ui::ProgressBar atOpening;
    ui::GetUser().AnswerWindow("File Transfer Status", [&](ui::UserWindow& w) {
      dialog.shown = &w;
      atOpening = w.progress(CXferStatusDlg::kIdProgress);
    });
    Upload(std::string(k.size, 'p'), dialog);
    EXPECT_EQ(atOpening, (ui::ProgressBar{0, 100, 0}));
    ASSERT_EQ(dialog.bars.size(), dialog.refreshedAt.size());
    ASSERT_FALSE(dialog.bars.empty());
    for (size_t i = 0; i < dialog.bars.size(); ++i) {
      int64_t done = dialog.refreshedAt[i];
      ui::ProgressBar expected{0, 100, static_cast<int>(done * 100 / static_cast<int64_t>(k.size))};
      EXPECT_EQ(dialog.bars[i], expected) << "after " << done << " bytes";
    }
    EXPECT_GE(dialog.bars.back().pos, k.lastPercent);
  }
}

TEST_F(XferStatusDlgTest, TheStandardWarningShowsTheErrorCutToTheBuffer) {
  CInternetException error(ERROR_INTERNET_NAME_NOT_RESOLVED, std::string(2000, 'n'));
  // 496 and 1024 bytes leave 495 and 1023 characters before the terminator, both shorter than the
  // 2000-character message.
  ShowInternetWarning(error, kUploadErrorBuffer);
  ShowInternetWarning(error, kDownloadErrorBuffer);
  const auto& log = ui::GetUser().log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].title, "WARNING");
  EXPECT_EQ(log[0].icon, "warning");
  EXPECT_EQ(log[0].owner, "none");
  EXPECT_EQ(log[0].text.size(), 495u);
  EXPECT_EQ(log[1].text.size(), 1023u);
  EXPECT_TRUE(StatusPasses(299));
  EXPECT_FALSE(StatusPasses(199));
  EXPECT_FALSE(StatusPasses(300));
}

}  // namespace
