// WxDialog: a modal dialog built from a template on a real wxDialog, as
// the framework and the scripted user see it.
//
// Native widgets stand for push buttons, check boxes, radio buttons, edit
// fields, list boxes and drop-down lists; static text, group boxes,
// progress bars and the tab strip are painted by the dialog itself (see
// drawn_controls.h). Every control sits at its template rectangle in pixels
// of the template's font. What a person does reaches DialogEvents as
// Windows reports it (BN_CLICKED, EN_CHANGE, LBN_SELCHANGE, CBN_SELCHANGE;
// Enter as the focused or default button, Escape and the close box as
// IDCANCEL). The controls' state and what a person may do to them are a
// DialogModel's, the same as headless: every change is made there and
// copied onto the widgets, and what a person changes on a widget is read
// back into it. The scripted user's actions go through the model's rules,
// then through the same widgets and handlers a person's do.
//
// Created hidden by the backend, shown after OnDialogInit, destroyed by the
// backend after OnDialogDestroy. UI thread only.
#ifndef SENDWELL_PLATFORM_UI_WX_WX_DIALOG_H_
#define SENDWELL_PLATFORM_UI_WX_WX_DIALOG_H_

#include <wx/dialog.h>
#include <wx/radiobut.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog_model.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/window.h"
#include "platform/ui/wx/dialog_font.h"
#include "platform/ui/wx/wx_modal.h"

class wxKeyEvent;
class wxPaintEvent;

namespace ui {

class WxDialog final : public DialogWindow, public UserWindow, public WxModal {
 public:
  // `personAnswers`: focus follows the real keyboard focus; otherwise it
  // follows the scripted user's actions only, so a scripted run does not
  // depend on what the window manager focuses.
  WxDialog(const DialogTemplate& dialog, wxWindow* parent, DialogEvents* events,
           bool personAnswers);
  ~WxDialog() override;

  // Shows the dialog and gives the initial focus.
  void Show();

  // Window
  std::string title() const override { return caption_; }
  // WxModal
  UserWindow& AsUser() override { return *this; }
  bool IsMessageBox() const override { return false; }
  wxTopLevelWindow* frame() override { return dialog_; }
  bool HasOwnTimers() const override { return !timers_.empty(); }
  void CancelTimers() override;

  // DialogWindow
  std::string GetItemText(int id) override;
  void SetItemText(int id, const std::string& text) override;
  void EnableItem(int id, bool enable) override;
  bool IsItemEnabled(int id) override;
  void ShowItem(int id, bool show) override;
  bool IsItemVisible(int id) override;
  void SetCheck(int id, int state) override;
  int GetCheck(int id) override;
  void SetFocus(int id) override;
  int AddString(int id, const std::string& text) override;
  void DeleteString(int id, int index) override;
  void ResetContent(int id) override;
  int GetCount(int id) override;
  std::string GetString(int id, int index) override;
  int GetCurSel(int id) override;
  void SetCurSel(int id, int index) override;
  void SetHorizontalExtent(int id, int pixels) override;
  void SetRange(int id, int low, int high) override;
  void SetPos(int id, int pos) override;
  int GetPos(int id) override;
  Rect GetWindowRect() override;
  void MoveWindow(const Rect& rect) override;
  Rect GetItemClientRect(int id) override;
  void BringToTop() override;
  void UpdateNow() override;
  void SetTimer(int timerId, int periodMs) override;
  void KillTimer(int timerId) override;
  void EndDialog(int result) override { End(result); }

  // UserWindow
  std::string title() override { return caption_; }
  std::string text(int id) override { return model_.Text(id); }
  std::string message() override { return ""; }
  void setText(int id, const std::string& text) override;
  void click(int id) override;
  void select(int id, int index) override;
  void key(const std::string& name) override;
  std::vector<std::string> items(int id) override;
  int selected(int id) override { return model_.CurSel(id); }
  ProgressBar progress(int id) override { return model_.Progress(id); }
  bool enabled(int id) override { return model_.IsEnabled(id); }
  bool visible(int id) override { return model_.IsVisible(id); }
  bool checked(int id) override { return model_.Check(id) != 0; }
  bool isOpen() override { return !ended(); }
  void after(int ms, std::function<void()> fn) override { After(ms, std::move(fn)); }

 private:
  // How a control shows; its state is the model's.
  struct Item {
    wxRect rect;
    wxWindow* widget = nullptr;  // null for painted controls
    // Checked when no radio button of the group shows as checked: GTK
    // always keeps one button of a group active.
    wxRadioButton* noneChecked = nullptr;
  };

  void CreateControls();
  void CreateWidget(const ControlTemplate& c, Item& item, bool startsRadioGroup);
  // Null when the dialog has no control `id`.
  Item* FindItem(int id);
  void Command(int id, int notifyCode);
  void Send(const std::optional<DialogCommand>& command);
  void OnCharHook(wxKeyEvent& event);
  void OnPaint(wxPaintEvent& event);
  void RefreshItem(const Item& item);
  // Copies the model's text or selection of `id` onto its widget.
  void PaintText(int id);
  void PaintSelection(int id);
  void PressKey(int keyCode);

  const DialogTemplate& template_;
  DialogEvents* events_;
  bool personAnswers_;
  DialogModel model_;
  wxDialog* dialog_ = nullptr;
  wxFont font_;
  DialogUnits units_;
  std::vector<Item> items_;  // as the model's controls
  std::map<int, std::unique_ptr<wxTimer>> timers_;
  // Killed timers, kept until the dialog closes: one may be killed from
  // inside its own handler.
  std::vector<std::unique_ptr<wxTimer>> killed_;
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_WX_WX_DIALOG_H_
