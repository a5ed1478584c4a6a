// WxModal: what the wx backend's modal loop needs of any modal window it
// shows (a template dialog or a message box).
//
// A modal window ends once: End records the result and makes the window's
// loop return when the current handler has returned. The scripted user's
// after(ms) runs on the real clock through one-shot timers the window owns;
// they are cancelled when it closes, so nothing runs for a window that is
// gone. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_WX_WX_MODAL_H_
#define SENDWELL_PLATFORM_UI_WX_WX_MODAL_H_

#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"

namespace ui {

class WxModal {
 public:
  WxModal() = default;
  virtual ~WxModal();
  WxModal(const WxModal&) = delete;
  WxModal& operator=(const WxModal&) = delete;

  virtual UserWindow& AsUser() = 0;
  virtual bool IsMessageBox() const = 0;
  virtual wxTopLevelWindow* frame() = 0;
  // What the window ends with when nobody is left to answer it.
  virtual int NobodyAnswersResult() const { return IDCANCEL; }
  // Whether timers of the window's own can still end it.
  virtual bool HasOwnTimers() const { return false; }

  const std::string& caption() const { return caption_; }
  bool ended() const { return ended_; }
  int result() const { return result_; }
  void End(int result);
  // Ends with NobodyAnswersResult, remembering that nobody chose it.
  void EndUnanswered() {
    if (!ended_) nobodyAnswered_ = true;
    End(NobodyAnswersResult());
  }
  bool nobodyAnswered() const { return nobodyAnswered_; }

  // Runs the window's loop until End; returns at once if it has ended.
  void RunLoop();

  // Runs `fn` `ms` later unless the window has closed by then.
  void After(int ms, std::function<void()> fn);
  bool HasPendingAfter() const;
  // Stops the window's timers; what is pending never runs.
  virtual void CancelTimers();

 protected:
  std::string caption_;

 private:
  bool ended_ = false;
  int result_ = 0;
  bool nobodyAnswered_ = false;
  wxGUIEventLoop* loop_ = nullptr;
  struct AfterTask {
    wxTimer timer;
    std::function<void()> fn;
    bool done = false;
  };
  std::vector<std::unique_ptr<AfterTask>> afters_;
};

// True while the backend repaints from inside a handler (PumpPending):
// timers and scripted actions wait until it has finished.
bool WxPumping();

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WX_WX_MODAL_H_
