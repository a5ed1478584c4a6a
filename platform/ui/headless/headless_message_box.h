// HeadlessMessageBox: a message box of the headless backend, its buttons
// (OK, or Yes and No) under a message, answered by the scripted user. UI
// thread only.
#ifndef SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MESSAGE_BOX_H_
#define SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MESSAGE_BOX_H_

#include <cstdint>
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
  HeadlessMessageBox(HeadlessBackend* backend, std::string text, std::string caption_,
                     uint32_t type)
      : MessageBoxUser(type),
        backend_(backend),
        text_(std::move(text)),
        defaultResult_(MessageBoxDefaultResult(type)) {
    caption = std::move(caption_);
  }
  WindowKind kind() const override { return WindowKind::kMessageBox; }
  std::string title() const override { return caption; }
  UserWindow& AsUser() override { return *this; }
  bool IsMessageBox() const override { return true; }
  int NobodyAnswersResult() const override { return defaultResult_; }

  std::string title() override { return caption; }
  std::string message() override { return text_; }
  bool isOpen() override { return !ended; }
  void after(int ms, std::function<void()> fn) override {
    backend_->Schedule(this, NowMs() + ms, std::move(fn));
  }

 private:
  void PressButton(int id) override { End(id); }
  void PressKey(DialogKey) override { End(defaultResult_); }

  HeadlessBackend* backend_;
  std::string text_;
  int defaultResult_;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_MESSAGE_BOX_H_
