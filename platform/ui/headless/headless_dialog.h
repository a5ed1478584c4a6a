// HeadlessDialog: a template dialog of the headless backend, its controls
// held in memory by a DialogModel, as the framework and the scripted user
// see it.
//
// What the scripted user does reaches DialogEvents as the model says it
// does; timers run on the backend's loop. Control rectangles and the
// dialog's place on the screen follow the backend's fixed font model (6 by
// 13 pixels for 4 by 8 dialog units) on a 1280 by 1024 screen. Lives for
// one RunModalDialog. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_DIALOG_H_
#define SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_DIALOG_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog_model.h"
#include "platform/ui/headless/headless_modal.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"

namespace ui {

class HeadlessBackend;

class HeadlessDialog final : public DialogWindow, public HeadlessModalWindow, public UserWindow {
 public:
  HeadlessDialog(HeadlessBackend* backend, const DialogTemplate& dialog, DialogEvents* events);

  // Window
  std::string title() const override { return caption; }
  // HeadlessModalWindow
  UserWindow& AsUser() override { return *this; }
  bool IsMessageBox() const override { return false; }
  void OnTimer(int timerId) override { events_->OnDialogTimer(timerId); }

  // DialogWindow
  std::string GetItemText(int id) override { return model_.Text(id); }
  void SetItemText(int id, const std::string& text) override { model_.SetText(id, text); }
  void EnableItem(int id, bool enable) override { model_.Enable(id, enable); }
  bool IsItemEnabled(int id) override { return model_.IsEnabled(id); }
  void ShowItem(int id, bool show) override { model_.Show(id, show); }
  bool IsItemVisible(int id) override { return model_.IsVisible(id); }
  void SetCheck(int id, int state) override { model_.SetCheck(id, state); }
  int GetCheck(int id) override { return model_.Check(id); }
  void SetFocus(int id) override { model_.SetFocus(id); }
  int AddString(int id, const std::string& text) override { return model_.AddString(id, text); }
  void DeleteString(int id, int index) override { model_.DeleteString(id, index); }
  void ResetContent(int id) override { model_.ResetContent(id); }
  int GetCount(int id) override { return model_.Count(id); }
  std::string GetString(int id, int index) override { return model_.String(id, index); }
  int GetCurSel(int id) override { return model_.CurSel(id); }
  void SetCurSel(int id, int index) override { model_.SetCurSel(id, index); }
  void SetHorizontalExtent(int id, int pixels) override { model_.SetHorizontalExtent(id, pixels); }
  void SetRange(int id, int low, int high) override { model_.SetRange(id, low, high); }
  void SetPos(int id, int pos) override { model_.SetPos(id, pos); }
  int GetPos(int id) override { return model_.Pos(id); }
  Rect GetWindowRect() override { return rect_; }
  void MoveWindow(const Rect& rect) override { rect_ = rect; }
  Rect GetItemClientRect(int id) override;
  void BringToTop() override {}
  void UpdateNow() override {}
  void SetTimer(int timerId, int periodMs) override;
  void KillTimer(int timerId) override;
  void EndDialog(int code) override { End(code); }

  // UserWindow
  std::string title() override { return caption; }
  std::string text(int id) override { return model_.Text(id); }
  std::string message() override { return ""; }
  void setText(int id, const std::string& text) override { Send(model_.Type(id, text)); }
  void click(int id) override { Send(model_.Click(id)); }
  void select(int id, int index) override { Send(model_.Select(id, index)); }
  void key(const std::string& name) override;
  std::vector<std::string> items(int id) override;
  int selected(int id) override { return model_.CurSel(id); }
  ProgressBar progress(int id) override { return model_.Progress(id); }
  bool enabled(int id) override { return model_.IsEnabled(id); }
  bool visible(int id) override { return model_.IsVisible(id); }
  bool checked(int id) override { return model_.Check(id) != 0; }
  bool isOpen() override { return !ended; }
  void after(int ms, std::function<void()> fn) override;

 private:
  void Send(const std::optional<DialogCommand>& command);

  HeadlessBackend* backend_;
  DialogEvents* events_;
  DialogModel model_;
  Rect rect_;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_HEADLESS_HEADLESS_DIALOG_H_
