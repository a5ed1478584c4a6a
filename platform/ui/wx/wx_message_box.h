// WxMessageBox: a message box on wx's generic message dialog, which shows
// the warning and stop icons and can be driven, unlike GTK's native one.
//
// It has its owner, caption, text with its line breaks, the icon of its
// type and its buttons: OK (id 1), or Yes (6) and No (7) with No the
// default. A button answers with its id; Enter, Escape and the close box
// answer MessageBoxDefaultResult. While it is up, GTK keeps input to it, as
// a message box disables its owner. Created and destroyed by the backend.
// UI thread only.
#ifndef SENDWELL_PLATFORM_UI_WX_WX_MESSAGE_BOX_H_
#define SENDWELL_PLATFORM_UI_WX_WX_MESSAGE_BOX_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/message_box_user.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"
#include "platform/ui/wx/wx_modal.h"

class wxDialog;

namespace ui {

class WxMessageBox final : public Window, public MessageBoxUser, public WxModal {
 public:
  WxMessageBox(wxWindow* parent, std::string text, const std::string& caption, uint32_t type);
  ~WxMessageBox() override;

  void Show();

  // Window
  WindowKind kind() const override { return WindowKind::kMessageBox; }
  std::string title() const override { return caption_; }
  // WxModal
  UserWindow& AsUser() override { return *this; }
  bool IsMessageBox() const override { return true; }
  int NobodyAnswersResult() const override { return defaultResult_; }
  wxTopLevelWindow* frame() override;

  // UserWindow
  std::string title() override { return caption_; }
  std::string message() override { return text_; }
  bool isOpen() override { return !ended(); }
  void after(int ms, std::function<void()> fn) override { After(ms, std::move(fn)); }

 private:
  // MessageBoxUser: through the box's own button and key handling.
  void PressButton(int id) override;
  void PressKey(DialogKey key) override;

  std::string text_;
  int defaultResult_;
  wxDialog* dialog_;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WX_WX_MESSAGE_BOX_H_
