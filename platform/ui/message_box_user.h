// MessageBoxUser: a message box as the scripted user sees it, the same for
// every backend: its message, one OK button (IDOK) and nothing else to act
// on. Clicking OK, Enter or Escape answers it; other keys and controls do
// nothing. A backend says how an answer reaches its window and supplies the
// message, the caption and the window's life. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_MESSAGE_BOX_USER_H_
#define SENDWELL_PLATFORM_UI_MESSAGE_BOX_USER_H_

#include <string>
#include <vector>

#include "platform/ui/dialog_model.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"

namespace ui {

class MessageBoxUser : public UserWindow {
 public:
  std::string text(int) override { return message(); }
  void setText(int, const std::string&) override {}
  void click(int id) override {
    if (id == IDOK) PressOk();
  }
  void select(int, int) override {}
  void key(const std::string& name) override {
    if (name == "Enter") PressKey(DialogKey::kEnter);
    if (name == "Escape") PressKey(DialogKey::kEscape);
  }
  std::vector<std::string> items(int) override { return {}; }
  int selected(int) override { return -1; }
  ProgressBar progress(int) override { return {}; }
  bool enabled(int id) override { return id == IDOK; }
  bool visible(int id) override { return id == IDOK; }
  bool checked(int) override { return false; }

 protected:
  // Each answers the box with OK, as the backend's window takes it.
  virtual void PressOk() = 0;
  virtual void PressKey(DialogKey key) = 0;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_MESSAGE_BOX_USER_H_
