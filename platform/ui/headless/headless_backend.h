// The headless backend: every window kept in memory, answered by the
// scripted user, on the virtual clock.
//
// Dialogs (headless_dialog.h) hold their controls in a DialogModel;
// message boxes, beeps, sounds and choosers are logged through the scripted
// user. The modal loop runs due timers and scheduled answers in clock
// order; until the next is due it runs the background work
// (background_work.h) in real time, then jumps the virtual clock to it. A
// dialog left with nothing due and nobody to answer it, or still open after
// an hour of virtual time, is ended with IDCANCEL and reported in the
// user's errors(). Control windows paint into a pixel buffer when they are
// next idle. Text is measured with a fixed model of the dialog font: 6 by
// 13 pixels for 4 by 8 dialog units, 6 pixels a character.
#ifndef SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_BACKEND_H_
#define SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_BACKEND_H_

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"

namespace ui {

class HeadlessModalWindow;
class HeadlessControlWindow;

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  int RunModalDialog(const DialogTemplate& dialog, Window* owner, DialogEvents* events) override;
  int MessageBox(Window* owner, const std::string& text, const std::string& caption,
                 uint32_t type) override;
  void Beep() override;
  void PlayDefaultSound() override;
  bool ChooseFiles(Window* owner, const FileChooserOptions& options,
                   std::vector<std::string>* paths) override;
  bool ChooseFolder(Window* owner, const std::string& title, const std::string& preselect,
                    std::string* folder) override;
  std::string CompactPath(const std::string& path, int widthPixels) override;
  PageWindow* CreatePage(int width, int height) override;
  ControlWindow* CreateControlWindow(Window* parent, int width, int height,
                                     ControlWindowEvents* events) override;
  void DestroyControlWindow(ControlWindow* window) override;
  void DropFiles(ControlWindow* window, const std::vector<std::string>& paths) override;
  void Click(ControlWindow* window, int x, int y) override;
  void PumpPending() override;
  void RunPage(PageWindow* page) override;

  // For windows of this backend.
  void Schedule(HeadlessModalWindow* window, int64_t due, std::function<void()> fn);
  void Forget(HeadlessModalWindow* window);

  static int TextWidth(const std::string& text) { return 6 * static_cast<int>(text.size()); }

 private:
  struct Task {
    int64_t due;
    uint64_t order;
    HeadlessModalWindow* window;
    std::function<void()> fn;
  };
  // Runs events until `window` has ended.
  void RunLoop(HeadlessModalWindow* window);
  // Hands the window to its queued answer; false when there is none.
  bool Offer(HeadlessModalWindow* window);

  std::vector<HeadlessModalWindow*> open_;  // innermost last
  std::list<Task> tasks_;
  uint64_t nextOrder_ = 0;
  std::vector<std::unique_ptr<PageWindow>> pages_;
  std::vector<HeadlessControlWindow*> controls_;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_BACKEND_H_
