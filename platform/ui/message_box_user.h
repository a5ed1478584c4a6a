// MessageBoxUser: a message box as the scripted user sees it, the same for
// every backend: its message and its buttons (OK, or Yes and No) and nothing
// else to act on. Clicking a button answers with its id; Enter and Escape
// answer with MessageBoxDefaultResult; other keys and controls do nothing.
// A backend says how an answer reaches its window and supplies the message,
// the caption and the window's life. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_MESSAGE_BOX_USER_H_
#define SENDWELL_PLATFORM_UI_MESSAGE_BOX_USER_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/dialog_model.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"

namespace ui {

class MessageBoxUser : public UserWindow {
 public:
  explicit MessageBoxUser(uint32_t type) : buttons_(MessageBoxButtons(type)) {}

  std::string text(int) override { return message(); }
  void setText(int, const std::string&) override {}
  void click(int id) override {
    if (HasButton(id)) PressButton(id);
  }
  void select(int, int) override {}
  void key(const std::string& name) override {
    if (name == "Enter") PressKey(DialogKey::kEnter);
    if (name == "Escape") PressKey(DialogKey::kEscape);
  }
  std::vector<std::string> items(int) override { return {}; }
  int selected(int) override { return -1; }
  ProgressBar progress(int) override { return {}; }
  bool enabled(int id) override { return HasButton(id); }
  bool visible(int id) override { return HasButton(id); }
  bool checked(int) override { return false; }

 protected:
  bool HasButton(int id) const {
    return std::find(buttons_.begin(), buttons_.end(), id) != buttons_.end();
  }
  // Each answers the box, as the backend's window takes a click on button
  // `id` (one of the box's) or the key.
  virtual void PressButton(int id) = 0;
  virtual void PressKey(DialogKey key) = 0;

 private:
  std::vector<int> buttons_;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_MESSAGE_BOX_USER_H_
