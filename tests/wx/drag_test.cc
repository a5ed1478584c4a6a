// A real drag: another program drags file URIs onto the control window,
// moved by xdotool as a person's mouse, and the control queues the files
// as it does for the scripted user's drop of the same paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/window.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/wx/wx_control_window.h"
#include "src/control/sendwell_ctrl.h"
#include "src/upload/file_list.h"
#include "tests/support/embedded_control.h"
#include "tests/support/module_object.h"
#include "tests/support/temp_dir.h"
#include "tests/wx/display_fixture.h"

// Passed to posix_spawnp so the drag source and xdotool inherit this process's environment,
// display included.
extern char** environ;

namespace {

using testing_support::ScopedTempDir;

// Upper bound in ms for each wait: for the source to report ready, and for the drop to arrive.
constexpr int kDragDeadlineMs = 20000;

class DragTest : public testing_support::ModuleObjectTest {
 protected:
  // The display starts before the base suite setup, and TearDownTestSuite stops it after the base
  // teardown, in mirror order.
  static void SetUpTestSuite() {
    testing_support::StartDisplay();
    ModuleObjectTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    ModuleObjectTest::TearDownTestSuite();
    testing_support::StopDisplay();
  }
  void SetUp() override {
    // Without a display every test is skipped rather than failed.
    if (!testing_support::DisplayStarted()) GTEST_SKIP() << "no display";
    ModuleObjectTest::SetUp();
  }

  // The file list's entries the next time it opens; it is then emptied.
  void RecordFileList(std::vector<std::string>* items, bool* seen) {
    // Registers a one-shot answer: the next window with this title has its file list copied into
    // `items`, `seen` is set, and Cancel closes it.
    ui::GetUser().AnswerWindow("Sendwell File List", [items, seen](ui::UserWindow& w) {
      *items = w.items(CFileList::kIdFiles);
      *seen = true;
      w.click(CFileList::kIdCancel);
    });
  }

  ScopedTempDir dir_;
};

// Starts `argv` without waiting for it. When `out` is given, the child's stdout goes to a pipe
// whose read end lands in *out, set non-blocking so polling never stalls the event loop. Returns
// -1 when the pipe or the spawn fails.
pid_t Spawn(std::vector<std::string> argv, int* out) {
  int pipeFds[2] = {-1, -1};
  if (out != nullptr && pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // The child closes its inherited read end, so this process is the pipe's only reader.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  }
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (out != nullptr) {
    close(pipeFds[1]);
    *out = pipeFds[0];
    fcntl(*out, F_SETFL, O_NONBLOCK);
  }
  return pid;
}

TEST_F(DragTest, FilesDraggedFromAnotherProgramAreQueuedInItsOrder) {
  ui::PageWindow* page = ui::GetBackend().CreatePage(300, 200);
  CSendwellCtrl* control = testing_support::EmbedControl(page, 100, 50);
  control->SubAcct = "S1";
  control->IgnoreLimit = TRUE;
  std::vector<std::string> files = {dir_.path() + "/first file.txt",
                                    dir_.path() + "/zweite Datei \xC3\xBC.txt",
                                    dir_.path() + "/third.txt"};
  for (const auto& f : files) testing_support::WriteFile(f, "content of " + f);

  std::vector<std::string> scripted, dragged;
  bool seen = false;
  // The scripted drop yields the expected order that the real drag is compared against.
  RecordFileList(&scripted, &seen);
  ui::GetBackend().DropFiles(control->window(), files);
  ASSERT_TRUE(seen);
  ASSERT_EQ(scripted.size(), 3u);

  seen = false;
  RecordFileList(&dragged, &seen);
  int sourceOut = -1;
  std::vector<std::string> sourceArgs = {testing_support::BuildDir() + "/tests/wx/wx_drag_source"};
  sourceArgs.insert(sourceArgs.end(), files.begin(), files.end());
  pid_t source = Spawn(sourceArgs, &sourceOut);
  ASSERT_GT(source, 0);
  std::string output;
  int fromX = -1, fromY = -1;
  // Reads whatever the source has printed until a "ready X Y" line parses; an empty non-blocking
  // pipe returns at once, so events keep flowing meanwhile.
  testing_support::RunEventsFor(kDragDeadlineMs, [&] {
    char buffer[256];
    ssize_t n;
    while ((n = read(sourceOut, buffer, sizeof buffer)) > 0) output.append(buffer, n);
    return sscanf(output.c_str(), "ready %d %d", &fromX, &fromY) == 2;
  });
  // fromX stays -1 when no ready line came in time; the collected output is printed to show why.
  ASSERT_GE(fromX, 0) << output;
  wxWindow* target = dynamic_cast<ui::WxControlWindow*>(control->window())->widget();
  wxRect onScreen = target->GetScreenRect();
  // The drop point is the centre of the control's widget on screen.
  int toX = onScreen.x + onScreen.width / 2, toY = onScreen.y + onScreen.height / 2;
  auto at = [](int x, int y) {
    return std::vector<std::string>{"mousemove", std::to_string(x), std::to_string(y)};
  };
  // One xdotool run: press at the source, move a little, pass halfway, hover on the target, then
  // move slightly and release, with pauses so each side can handle the motion.
  std::vector<std::string> moves = {"xdotool"};
  auto add = [&](std::vector<std::string> more) {
    moves.insert(moves.end(), more.begin(), more.end());
  };
  add(at(fromX, fromY));
  add({"sleep", "0.3", "mousedown", "1", "sleep", "0.3"});
  add(at(fromX + 15, fromY + 5));
  add({"sleep", "0.3"});
  add(at((fromX + toX) / 2, (fromY + toY) / 2));
  add({"sleep", "0.3"});
  add(at(toX, toY));
  add({"sleep", "0.5"});
  add(at(toX + 3, toY + 2));
  add({"sleep", "0.5", "mouseup", "1"});
  pid_t mouse = Spawn(moves, nullptr);
  ASSERT_GT(mouse, 0);
  // Keeps dispatching events, so the drop can be delivered and the file list answered, until the
  // answer runs or the deadline passes.
  testing_support::RunEventsFor(kDragDeadlineMs, [&] { return seen; });
  waitpid(mouse, nullptr, 0);
  // SIGTERM ends the source in case the drag did not already make it exit, before it is reaped.
  kill(source, SIGTERM);
  waitpid(source, nullptr, 0);
  close(sourceOut);
  EXPECT_TRUE(seen) << "no drop arrived";
  // The real drag must queue the same paths in the same order as the scripted drop.
  EXPECT_EQ(dragged, scripted);
  control->Release();
}

}  // namespace
