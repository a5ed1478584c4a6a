// HeadlessMessageBox: a message box of the headless backend, an OK button
// under a message, answered by the scripted user. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MESSAGE_BOX_H_
#define SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MESSAGE_BOX_H_

#include <functional>
#include <string>

#include "platform/ui/clock.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/headless/headless_modal.h"
#include "platform/ui/message_box_user.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"

namespace ui {

class HeadlessMessageBox final : public Window, public HeadlessModalWindow, public MessageBoxUser {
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
  std::string message() override { return text_; }
  bool isOpen() override { return !ended; }
  void after(int ms, std::function<void()> fn) override {
    backend_->Schedule(this, NowMs() + ms, std::move(fn));
  }

 private:
  void PressOk() override { End(IDOK); }
  void PressKey(DialogKey) override { End(IDOK); }

  HeadlessBackend* backend_;
  std::string text_;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MESSAGE_BOX_H_
