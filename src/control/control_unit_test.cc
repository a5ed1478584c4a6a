// CSendwellCtrl's members, seen from inside the module's code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/framework/ole_control_module.h"
#include "platform/shell/desktop_folder.h"
#include "platform/shell/file_system.h"
#include "platform/ui/scripted_user.h"
#include "src/control/sendwell_ctrl.h"
#include "src/module/sendwell_app.h"
#include "tests/support/temp_dir.h"

namespace {

// The control as a test holds it: one reference, released at the end.
struct ControlRef {
  // The control starts with one reference, owned by this holder. Releasing it in the destructor
  // frees the control even when an ASSERT returns from the test early.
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
  // Two controls share one workspace path, $TMPDIR/Kelmarsh/ with a trailing slash.
  EXPECT_EQ(a->m_tempDir, b->m_tempDir);
  EXPECT_EQ(a->m_tempDir, std::string(getenv("TMPDIR")) + "/Kelmarsh/");
}

// What another local user could have left where the workspace belongs.
TEST(SendwellCtrlTest, AWorkspaceSomeoneElseCouldHavePreparedIsNotUsed) {
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<void(const std::string& workspace, const std::string& elsewhere)> prepare;
  };
  // Each case puts something other than the user's own folder where the workspace belongs.
  const Case cases[] = {
      {"a link to another folder", false,
       [](const std::string& ws, const std::string& elsewhere) {
         ASSERT_EQ(symlink(elsewhere.c_str(), ws.c_str()), 0);
       }},
      {"a file", false,
       [](const std::string& ws, const std::string&) {
         testing_support::WriteFile(ws, "not a folder");
       }},
      {"a folder of another user", true,
       [](const std::string& ws, const std::string&) {
         ASSERT_EQ(mkdir(ws.c_str(), 0777), 0);
         // Giving the folder to uid 65534 needs root, so without root this case is skipped.
         ASSERT_EQ(chown(ws.c_str(), 65534, 65534), 0);
       }},
  };
  std::string saved = getenv("TMPDIR");
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) continue;
    SCOPED_TRACE(c.what);
    testing_support::ScopedTempDir tmp, elsewhere;
    // The workspace spot is prepared before the control exists, because m_tempDir is checked right
    // after construction.
    c.prepare(tmp.path() + "/Kelmarsh", elsewhere.path());
    testing_support::WriteFile(tmp.path() + "/doc.txt", "a document");
    // TMPDIR is restored only after the inner block has released the control.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    {
      ControlRef control;
      EXPECT_EQ(control->m_tempDir, "");
      control->m_fileQueue = {tmp.path() + "/doc.txt"};
      // With no workspace, SendFiles and ViewFile must still return. ViewFile gives FALSE, and
      // nothing may appear in elsewhere through a link.
      control->SendFiles();
      EXPECT_EQ(control->ViewFile(), FALSE);
    }
    setenv("TMPDIR", saved.c_str(), 1);
    EXPECT_TRUE(ListFolder(elsewhere.path()).empty()) << "written through the link";
  }
}

TEST(SendwellCtrlTest, ViewFileReturnsWhatRecvFileDoesAndClearsTheViewFlag) {
  ControlRef c;
  // Each of the two downloads raises one warning, and both are answered below.
  c->Domain = "127.0.0.1:1";  // nothing listens: each download ends in a warning
  ui::GetUser().Reset();
  std::vector<BOOL> during;
  // The view flag is recorded inside each warning: TRUE during ViewFile's download and FALSE
  // during the direct RecvFile call.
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
  // Emptying an already empty queue keeps the size at 0.
  c->EmptyList();
  EXPECT_EQ(c->m_queuedMB, 0);
}

TEST(SendwellCtrlTest, DoNothingMethodsChangeNothing) {
  ControlRef c;
  c->m_fileQueue = {"/a"};
  c->Acct = "A";
  // InstallLocalVaultry returns true yet changes neither the queue nor Acct, and does not mark the
  // control modified.
  EXPECT_TRUE(c->InstallLocalVaultry());
  EXPECT_EQ(c->GetFileCount(), 1);
  EXPECT_EQ(c->Acct, "A");
  EXPECT_FALSE(c->IsModified());
}

}  // namespace
