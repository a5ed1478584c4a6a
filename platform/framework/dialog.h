// CDialog: a modal dialog on a numbered template, the framework class every
// dialog of the system derives from.
//
// The caller presets public members, calls DoModal, and reads members after
// it returns. While the dialog is shown its window() is valid; the derived
// class reaches its controls through it or through the control wrappers of
// dialog_controls.h bound in DoDataExchange. Commands reach OnCommand first;
// what it does not handle goes to OnOK (IDOK, Enter) and OnCancel (IDCANCEL,
// Escape, the close box). Everything runs on the UI thread, inside the
// backend's modal loop.
#ifndef SENDWELL_PLATFORM_FRAMEWORK_DIALOG_H_
#define SENDWELL_PLATFORM_FRAMEWORK_DIALOG_H_

#include <cstdint>
#include <string>

#include "platform/com/types.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"

using ui::IDCANCEL;
using ui::IDOK;

class CDialog;

// Which way data flows in DoDataExchange.
struct CDataExchange {
  CDialog* m_pDlg;
  BOOL m_bSaveAndValidate;  // TRUE: controls to members
};

class CDialog : public ui::DialogEvents {
 public:
  // The template comes from the current module's resources.
  explicit CDialog(int templateId, ui::Window* parent = nullptr);
  // A template of the caller's, which must outlive the dialog.
  CDialog(const ui::DialogTemplate* dialog, ui::Window* parent);
  ~CDialog() override;

  // Shows the dialog modally; the end code, or -1 when its template is missing.
  virtual intptr_t DoModal();
  void EndDialog(int result);
  // FALSE: members to controls; TRUE: controls to members.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  ui::DialogWindow* window() const { return m_window; }
  int templateId() const { return m_templateId; }
  const ui::DialogTemplate* dialogTemplate() const { return m_template; }

 protected:
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();
  // TRUE when the command was handled.
  virtual BOOL OnCommand(int id, int notifyCode);
  virtual void OnTimer(int timerId);

  void SetTimer(int timerId, int periodMs);
  void KillTimer(int timerId);
  std::string GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const std::string& text);

  ui::Window* m_pParentWnd;

 private:
  void OnDialogCreate(ui::DialogWindow* window) override;
  void OnDialogInit() override;
  void OnDialogCommand(int id, int notifyCode) override;
  void OnDialogTimer(int timerId) override;
  void OnDialogDestroy() override;

  int m_templateId;
  const ui::DialogTemplate* m_template;
  ui::DialogWindow* m_window = nullptr;
};

void DDX_Text(CDataExchange* pDX, int id, std::string& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The index of the checked radio button in the group that starts at
// `firstId`; only radio buttons count. -1 when none is checked.
void DDX_Radio(CDataExchange* pDX, int firstId, int& value);

#endif  // SENDWELL_PLATFORM_FRAMEWORK_DIALOG_H_
