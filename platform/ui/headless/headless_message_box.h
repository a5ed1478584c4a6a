// HeadlessMessageBox: a message box of the headless backend, an OK button
// under a message, answered by the scripted user. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MESSAGE_BOX_H_
#define SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MESSAGE_BOX_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/clock.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/headless/headless_modal.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"

namespace ui {

class HeadlessMessageBox final : public Window, public HeadlessModalWindow, public UserWindow {
 public:
  HeadlessMessageBox(HeadlessBackend* backend, std::string text, std::string caption_)
      : backend_(backend), text_(std::move(text)) {
    caption = std::move(caption_);
  }
  WindowKind kind() const override { return WindowKind::kMessageBox; }
  std::string title() const override { return caption; }
  UserWindow& AsUser() override { return *this; }
  bool IsMessageBox() const override { return true; }

  std::string title() override { return caption; }
  std::string text(int) override { return text_; }
  std::string message() override { return text_; }
  void setText(int, const std::string&) override {}
  void click(int id) override {
    if (id == IDOK) End(IDOK);
  }
  void select(int, int) override {}
  void key(const std::string& name) override {
    // A box with only an OK button closes with OK on either key.
    if (name == "Enter" || name == "Escape") End(IDOK);
  }
  std::vector<std::string> items(int) override { return {}; }
  int selected(int) override { return -1; }
  ProgressBar progress(int) override { return {}; }
  bool enabled(int id) override { return id == IDOK; }
  bool visible(int id) override { return id == IDOK; }
  bool checked(int) override { return false; }
  bool isOpen() override { return !ended; }
  void after(int ms, std::function<void()> fn) override {
    backend_->Schedule(this, NowMs() + ms, std::move(fn));
  }

 private:
  HeadlessBackend* backend_;
  std::string text_;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MESSAGE_BOX_H_
