// The wx backend: the UI seam on real windows (wxWidgets 3.2 on GTK 3).
//
// It behaves as the headless backend does for everything the system and
// the scripted user can observe: the same log entries and results, the same
// Enter, Escape and focus rules, automatic radio buttons and check boxes,
// acting on a disabled or hidden control is an error, and so on. What
// differs is that the windows are real and the clock is the real one.
//
// Who answers a window: the scripted user's answer for its title when one
// is queued. Once a run scripts the person (ScriptedUser::scripted()), it
// scripts them throughout, as headless: a message box nobody answers is
// answered with OK without being shown, and a dialog nobody answers that no
// timer of its own can close ends with IDCANCEL and an error naming it. In
// a run that scripts nobody, the person at the screen answers every window,
// and the file and folder choosers are the native ones.
//
// Only the host and tests include this header; the module never sees wx.
// One backend per process, on the UI thread that created it.
#ifndef SENDWELL_PLATFORM_UI_WX_WX_BACKEND_H_
#define SENDWELL_PLATFORM_UI_WX_WX_BACKEND_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/backend.h"

class wxEventLoopBase;
class wxWindow;

namespace ui {

class WxModal;
class WxPage;
class WxControlWindow;

class WxBackend final : public Backend {
 public:
  // Use CreateWxBackend.
  WxBackend();
  // Closes what is left open and stops wx.
  ~WxBackend() override;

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
  bool Post(std::function<void()> task) override;
  void RunUntilQuit() override;
  void QuitLoop() override;
  void DismissModalWindows() override;

  // For the backend's windows.
  bool ModalOpen() const { return !open_.empty(); }
  void PageClosed(WxPage* page);

 private:
  // The wx window a new top-level window of `owner` belongs to.
  wxWindow* ParentFor(Window* owner);
  // A modal window opens, and the scripted user sees it.
  void Open(WxModal* window);
  // Runs `window`'s loop, then closes it; in a scripted run, ends it when
  // nobody is left to answer it.
  void RunModal(WxModal* window);
  void DestroyFinishedPages();

  std::vector<WxModal*> open_;  // innermost last
  std::vector<std::unique_ptr<WxPage>> pages_;
  std::vector<WxControlWindow*> controls_;
  wxEventLoopBase* quitLoop_ = nullptr;  // RunUntilQuit's
};

// Opens the display and makes the backend; nullptr when there is no display
// (DISPLAY unset or not reachable). `argv` may lose the window system's own
// options. Pass the backend to SetBackend before any window opens; destroy
// it after the last window has closed.
std::unique_ptr<WxBackend> CreateWxBackend(int& argc, char** argv);

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WX_WX_BACKEND_H_
