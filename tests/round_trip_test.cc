// Documents the control sends to the reference service come back through
// RecvFile with their bytes, whatever their names hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/inet/internet_session.h"
#include "platform/ui/backend.h"
#include "src/control/sendwell_ctrl.h"
#include "tests/support/embedded_control.h"
#include "tests/support/loopback_server.h"
#include "tests/support/module_object.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::LoopbackServer;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

class RoundTripTest : public testing_support::ModuleObjectTest {
 protected:
  void SetUp() override {
    ModuleObjectTest::SetUp();
    ASSERT_TRUE(server_.ok());
    // The control is embedded on a fresh 400 by 300 page at 60 by 40, and Domain is set to the
    // loopback server's host:port so every request reaches the reference service started for this
    // test.
    control_ = testing_support::EmbedControl(ui::GetBackend().CreatePage(400, 300), 60, 40);
    control_->Domain = server_.host() + ":" + std::to_string(server_.port());
    control_->SubAcct = "S";
    control_->TargetSubAcct = "S";
  }
  void TearDown() override {
    // Release comes before the base class TearDown because the embedding helper leaves this
    // fixture holding the one reference, and that reference must go before the page does.
    control_->Release();
    ModuleObjectTest::TearDown();
  }

  // The file_id of the account's only document, from the service's listing.
  std::string OnlyFileId(const std::string& account) {
    CInternetSession session(nullptr);
    std::unique_ptr<CHttpFile> response(
        session.OpenURL(server_.Url("/api/documents?acct=" + account).c_str()));
    std::string listing;
    char buffer[4096];
    while (size_t n = response->Read(buffer, sizeof buffer)) listing.append(buffer, n);
    // The listing is scanned as text, not parsed. A second "file_id": key means more than one
    // document, which fails the test and yields an empty id.
    size_t at = listing.find("\"file_id\":");
    if (at == std::string::npos || listing.find("\"file_id\":", at + 1) != std::string::npos) {
      ADD_FAILURE() << listing;
      return "";
    }
    // 10 is the length of "file_id": with its quotes and colon, so the id runs from just past the
    // colon to the next comma; "file_id":42,"name" gives 42.
    at += 10;
    return listing.substr(at, listing.find(',', at) - at);
  }

  LoopbackServer server_;
  ScopedTempDir dir_;
  CSendwellCtrl* control_ = nullptr;
};

TEST_F(RoundTripTest, EveryNameComesBackWithItsBytes) {
  struct Case {
    const char* what;
    std::string name;
    // How the fetched document is named: zip readers decode a name that is
    // not UTF-8 as the DOS code page (0xFC is U+207F there).
    std::string fetched_as;
  };
  const Case cases[] = {
      {"ASCII with spaces", "Report 2024 (final).txt", "Report 2024 (final).txt"},
      {"UTF-8", "M\xC3\xBCller \xE2\x80\x93 Entwurf.txt", "M\xC3\xBCller \xE2\x80\x93 Entwurf.txt"},
      {"Latin-1, not UTF-8", "M\xFCller.txt", "M\xE2\x81\xBFller.txt"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own account (ROUND-1, ROUND-2, ...) and its own numbered folder, so
    // OnlyFileId sees only the document this case sent.
    const std::string account = "ROUND-" + std::to_string(++n);
    const std::string folder = dir_.path() + "/" + std::to_string(n);
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/out").c_str(), 0700);
    // The content begins with the case's label, so fetching another case's document would fail the
    // byte comparison.
    const std::string content = std::string(c.what) + std::string(50, 'x');
    WriteFile(folder + "/" + c.name, content);
    control_->Acct = account;
    control_->m_fileQueue = {folder + "/" + c.name};
    // SendFiles reports success only through the UI log, so the check reads that log's last entry.
    control_->SendFiles();
    ASSERT_NE(ui::GetUser().log().back().text.find("have been sent"), std::string::npos)
        << ui::GetUser().log().back().text;

    control_->FileID = OnlyFileId(account);
    // The folder answer is queued before RecvFile, so the control's folder prompt gets this case's
    // out folder.
    ui::GetUser().AnswerFolder(folder + "/out");
    EXPECT_TRUE(control_->RecvFile()) << ui::GetUser().log().back().text;
    // Reading under fetched_as rather than name checks both the bytes and how the zip name was
    // decoded.
    EXPECT_EQ(ReadFile(folder + "/out/" + c.fetched_as), content);
  }
}

}  // namespace
