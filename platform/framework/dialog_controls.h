// Wrappers over one control of an open dialog, bound by DDX_Control in
// DoDataExchange. A wrapper does nothing until bound, and nothing after its
// dialog has closed.
#ifndef SENDWELL_PLATFORM_FRAMEWORK_DIALOG_CONTROLS_H_
#define SENDWELL_PLATFORM_FRAMEWORK_DIALOG_CONTROLS_H_

#include <string>

#include "platform/framework/dialog.h"

// Holds only the owning dialog and control id. Every call goes through the dialog's current
// window, so a bound wrapper also works during a later showing of the same dialog.
class CDialogItem {
 public:
  // Rebinding replaces the earlier dialog and id; nothing else is reset.
  void Attach(CDialog* dialog, int id) {
    m_dialog = dialog;
    m_id = id;
  }
  int id() const { return m_id; }
  void EnableWindow(BOOL enable) {
    if (auto* w = win()) w->EnableItem(m_id, enable != FALSE);
  }
  // Reports FALSE, not an error, when there is no window; IsWindowVisible below does the same.
  BOOL IsWindowEnabled() const {
    auto* w = win();
    return w && w->IsItemEnabled(m_id);
  }
  void ShowWindow(BOOL show) {
    if (auto* w = win()) w->ShowItem(m_id, show != FALSE);
  }
  BOOL IsWindowVisible() const {
    auto* w = win();
    return w && w->IsItemVisible(m_id);
  }
  void SetWindowText(const std::string& text) {
    if (auto* w = win()) w->SetItemText(m_id, text);
  }
  std::string GetWindowText() const {
    auto* w = win();
    return w ? w->GetItemText(m_id) : "";
  }
  ui::Rect GetClientRect() const {
    auto* w = win();
    return w ? w->GetItemClientRect(m_id) : ui::Rect{};
  }

 protected:
  // Null when unbound or when the dialog has no open window. Each member then does nothing or
  // returns a default such as an empty string, 0, -1 or an empty Rect.
  ui::DialogWindow* win() const { return m_dialog ? m_dialog->window() : nullptr; }
  CDialog* m_dialog = nullptr;
  int m_id = 0;
};

class CStatic : public CDialogItem {};
class CEdit : public CDialogItem {};

class CButton : public CDialogItem {
 public:
  void SetCheck(int state) {
    if (auto* w = win()) w->SetCheck(m_id, state);
  }
  int GetCheck() const {
    auto* w = win();
    return w ? w->GetCheck(m_id) : 0;
  }
};

class CProgressCtrl : public CDialogItem {
 public:
  void SetRange(int low, int high) {
    if (auto* w = win()) w->SetRange(m_id, low, high);
  }
  void SetPos(int pos) {
    if (auto* w = win()) w->SetPos(m_id, pos);
  }
  int GetPos() const {
    auto* w = win();
    return w ? w->GetPos(m_id) : 0;
  }
};

// List boxes and drop-down lists share their item operations.
class CListItems : public CDialogItem {
 public:
  int AddString(const std::string& text) {
    auto* w = win();
    // Returns -1 when there is no window to add to.
    return w ? w->AddString(m_id, text) : -1;
  }
  void DeleteString(int index) {
    if (auto* w = win()) w->DeleteString(m_id, index);
  }
  void ResetContent() {
    if (auto* w = win()) w->ResetContent(m_id);
  }
  int GetCount() const {
    auto* w = win();
    return w ? w->GetCount(m_id) : 0;
  }
  std::string GetText(int index) const {
    auto* w = win();
    return w ? w->GetString(m_id, index) : "";
  }
  int GetCurSel() const {
    auto* w = win();
    return w ? w->GetCurSel(m_id) : -1;
  }
  void SetCurSel(int index) {
    if (auto* w = win()) w->SetCurSel(m_id, index);
  }
};

class CListBox : public CListItems {
 public:
  void SetHorizontalExtent(int pixels) {
    if (auto* w = win()) w->SetHorizontalExtent(m_id, pixels);
  }
};

class CComboBox : public CListItems {};

// Binding only stores the dialog and id, so the rebind on each UpdateData's DoDataExchange just
// points at the same control again.
inline void DDX_Control(CDataExchange* pDX, int id, CDialogItem& control) {
  control.Attach(pDX->m_pDlg, id);
}

#endif  // SENDWELL_PLATFORM_FRAMEWORK_DIALOG_CONTROLS_H_
