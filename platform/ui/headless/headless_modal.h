// HeadlessModalWindow: what the headless backend's modal loop needs of any
// modal window it shows (a template dialog or a message box).
//
// A window ends once, with `result`; the loop runs its timers and the
// scripted user's answers in clock order until then. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MODAL_H_
#define SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MODAL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"

namespace ui {

class HeadlessModalWindow {
 public:
  virtual ~HeadlessModalWindow() = default;
  virtual UserWindow& AsUser() = 0;
  virtual bool IsMessageBox() const = 0;
  // What the window ends with when nobody is left to answer it.
  virtual int NobodyAnswersResult() const { return IDCANCEL; }
  // One of `timers` is due.
  virtual void OnTimer(int /*timerId*/) {}

  void End(int code) {
    if (ended) return;
    ended = true;
    result = code;
  }

  struct Timer {
    int id;
    int period;
    int64_t due;
    uint64_t order;
  };
  bool ended = false;
  int result = 0;
  bool nobodyAnswered = false;
  std::string caption;
  std::vector<Timer> timers;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MODAL_H_
