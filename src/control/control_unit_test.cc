// CSendwellCtrl's members, seen from inside the module's code.
#include <gtest/gtest.h>

#include <vector>

#include "platform/framework/ole_control_module.h"
#include "platform/shell/desktop_folder.h"
#include "platform/ui/scripted_user.h"
#include "src/control/sendwell_ctrl.h"
#include "src/module/sendwell_app.h"

namespace {

// The control as a test holds it: one reference, released at the end.
struct ControlRef {
  CSendwellCtrl* c = new CSendwellCtrl();
  ~ControlRef() { c->Release(); }
  CSendwellCtrl* operator->() { return c; }
};

TEST(SendwellCtrlTest, StartsEmptyWithAWorkspaceSharedByEveryControl) {
  ControlRef a, b;
  EXPECT_EQ(a->GetFileCount(), 0);
  EXPECT_EQ(a->m_queuedMB, 0);
  EXPECT_FALSE(a->m_viewMode);
  EXPECT_EQ(a->m_backColor, 0xFFFFFFu);
  EXPECT_EQ(a->Acct, "");
  ASSERT_FALSE(a->m_tempDir.empty());
  EXPECT_EQ(a->m_tempDir, b->m_tempDir);
  EXPECT_EQ(a->m_tempDir, std::string(getenv("TMPDIR")) + "/Kelmarsh/");
}

TEST(SendwellCtrlTest, ViewFileReturnsWhatRecvFileDoesAndClearsTheViewFlag) {
  ControlRef c;
  c->Domain = "127.0.0.1:1";  // nothing listens: each download ends in a warning
  ui::GetUser().Reset();
  std::vector<BOOL> during;
  for (int i = 0; i < 2; ++i) {
    ui::GetUser().AnswerWindow("WARNING", [&](ui::UserWindow& w) {
      during.push_back(c->m_viewMode);
      w.key("Enter");
    });
  }
  std::string before = CurrentDirectory();
  ui::GetUser().AnswerFolder(before);
  BOOL viewed = c->ViewFile();
  EXPECT_EQ(viewed, c->RecvFile());
  EXPECT_EQ(during, (std::vector<BOOL>{TRUE, FALSE}));
  EXPECT_FALSE(c->m_viewMode);
  ui::GetUser().Reset();
}

TEST(SendwellCtrlTest, EmptyListClearsTheQueueAndItsSize) {
  ControlRef c;
  c->m_fileQueue = {"/a", "/b"};
  c->m_queuedMB = 7;
  c->EmptyList();
  EXPECT_EQ(c->GetFileCount(), 0);
  EXPECT_EQ(c->m_queuedMB, 0);
  c->EmptyList();
  EXPECT_EQ(c->m_queuedMB, 0);
}

TEST(SendwellCtrlTest, DoNothingMethodsChangeNothing) {
  ControlRef c;
  c->m_fileQueue = {"/a"};
  c->Acct = "A";
  EXPECT_TRUE(c->InstallLocalVaultry());
  EXPECT_EQ(c->GetFileCount(), 1);
  EXPECT_EQ(c->Acct, "A");
  EXPECT_FALSE(c->IsModified());
}

}  // namespace
