// The UI backend: the one interface through which the framework shows
// windows, and its two implementations (headless/ for tests and scripts,
// wx/ for real windows).
//
// The process has one backend, chosen before the first window opens (the
// headless one unless SetBackend says otherwise). Modal calls return when
// the window has closed; meanwhile the backend runs the event loop, so
// timers, answers of the scripted user and other windows' events go on.
#ifndef SENDWELL_PLATFORM_UI_BACKEND_H_
#define SENDWELL_PLATFORM_UI_BACKEND_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"

namespace ui {

// Message box types and icons, with their Windows values.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_ICONSTOP = 0x10;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_ICONMASK = 0xF0;

struct FileChooserOptions {
  std::string filterName = "All Files";
  std::string filterPattern = "*.*";
  bool multiple = true;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int RunModalDialog(const DialogTemplate& dialog, Window* owner, DialogEvents* events) = 0;
  virtual int MessageBox(Window* owner, const std::string& text, const std::string& caption,
                         uint32_t type) = 0;
  virtual void Beep() = 0;
  virtual void PlayDefaultSound() = 0;
  // False when the user cancelled.
  virtual bool ChooseFiles(Window* owner, const FileChooserOptions& options,
                           std::vector<std::string>* paths) = 0;
  virtual bool ChooseFolder(Window* owner, const std::string& title, const std::string& preselect,
                            std::string* folder) = 0;
  // `path` shortened with an ellipsis to fit `widthPixels` of the screen font.
  virtual std::string CompactPath(const std::string& path, int widthPixels) = 0;

  virtual PageWindow* CreatePage(int width, int height) = 0;
  virtual ControlWindow* CreateControlWindow(Window* parent, int width, int height,
                                             ControlWindowEvents* events) = 0;
  virtual void DestroyControlWindow(ControlWindow* window) = 0;
  // What the scripted user does to a control window: files dropped on it
  // from a file manager (in the manager's order), a left click at (x, y).
  virtual void DropFiles(ControlWindow* window, const std::vector<std::string>& paths) = 0;
  virtual void Click(ControlWindow* window, int x, int y) = 0;
  // Runs what is pending (paints, due timers) without waiting.
  virtual void PumpPending() = 0;
  // Runs the loop until the page closes (a real backend; headless returns).
  virtual void RunPage(PageWindow* page) = 0;

  // For a program whose requests arrive on another thread (the browser
  // bridge). Post, from any thread, runs `task` on the UI thread from
  // whichever loop runs then, a modal window's included; RunUntilQuit runs
  // the loop until QuitLoop is called on the UI thread. The headless
  // backend has no loop that waits: Post runs nothing and returns false,
  // and its caller serves on the UI thread itself.
  virtual bool Post(std::function<void()> task) {
    (void)task;
    return false;
  }
  virtual void RunUntilQuit() {}
  virtual void QuitLoop() {}
  // Presses Escape on every open modal window, innermost first, as a
  // person leaving would: for a program whose page has gone.
  virtual void DismissModalWindows() {}
};

Backend& GetBackend();
// Takes effect for windows opened afterwards; the backend must outlive them.
void SetBackend(Backend* backend);

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_BACKEND_H_
