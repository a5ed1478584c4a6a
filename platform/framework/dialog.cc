/*
 * Implements CDialog on the UI backend. DoModal finds the template and hands the dialog to the
 * backend's modal loop as its event sink, and the backend then calls the OnDialog hooks.
 * OnDialogCreate and OnDialogDestroy bracket the time window() is non-null, and each control
 * access checks it.
 */
#include "platform/framework/dialog.h"

#include "platform/framework/ole_control_module.h"
#include "platform/ui/backend.h"

// The template is looked up when the dialog is shown, so module-wide dialogs
// can be built before the module's resources are announced.
CDialog::CDialog(int templateId, ui::Window* parent)
    : m_pParentWnd(parent), m_templateId(templateId), m_template(nullptr) {}

CDialog::CDialog(const ui::DialogTemplate* dialog, ui::Window* parent)
    : m_pParentWnd(parent), m_templateId(dialog ? dialog->id : 0), m_template(dialog) {}

CDialog::~CDialog() = default;

intptr_t CDialog::DoModal() {
  // A template not found by id stays null, so a later DoModal looks it up again; with none found,
  // the dialog is never shown.
  if (m_template == nullptr) m_template = AfxFindDialog(m_templateId);
  if (m_template == nullptr) return -1;
  return ui::GetBackend().RunModalDialog(*m_template, m_pParentWnd, this);
}

void CDialog::EndDialog(int result) {
  if (m_window) m_window->EndDialog(result);
}

// Returns FALSE only when no window is open. DoDataExchange has no way to fail here, so OnOK
// proceeds whenever the dialog is shown.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (m_window == nullptr) return FALSE;
  CDataExchange dx{this, saveAndValidate};
  DoDataExchange(&dx);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(int, int) { return FALSE; }

void CDialog::OnTimer(int) {}

void CDialog::SetTimer(int timerId, int periodMs) {
  if (m_window) m_window->SetTimer(timerId, periodMs);
}

void CDialog::KillTimer(int timerId) {
  if (m_window) m_window->KillTimer(timerId);
}

std::string CDialog::GetDlgItemText(int id) const {
  return m_window ? m_window->GetItemText(id) : "";
}

void CDialog::SetDlgItemText(int id, const std::string& text) {
  if (m_window) m_window->SetItemText(id, text);
}

void CDialog::OnDialogCreate(ui::DialogWindow* window) { m_window = window; }

void CDialog::OnDialogInit() { OnInitDialog(); }

void CDialog::OnDialogCommand(int id, int notifyCode) {
  if (OnCommand(id, notifyCode)) return;
  // Only button clicks on IDOK or IDCANCEL reach the default handlers; other notifications that
  // OnCommand left alone are dropped.
  if (notifyCode != ui::BN_CLICKED) return;
  if (id == IDOK) {
    OnOK();
  } else if (id == IDCANCEL) {
    OnCancel();
  }
}

void CDialog::OnDialogTimer(int timerId) { OnTimer(timerId); }

void CDialog::OnDialogDestroy() { m_window = nullptr; }

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
  ui::DialogWindow* w = pDX->m_pDlg->window();
  if (pDX->m_bSaveAndValidate) {
    value = w->GetItemText(id);
  } else {
    w->SetItemText(id, value);
  }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  ui::DialogWindow* w = pDX->m_pDlg->window();
  if (pDX->m_bSaveAndValidate) {
    value = w->GetCheck(id);
  } else {
    w->SetCheck(id, value);
  }
}

void DDX_Radio(CDataExchange* pDX, int firstId, int& value) {
  const ui::DialogTemplate* t = pDX->m_pDlg->dialogTemplate();
  ui::DialogWindow* w = pDX->m_pDlg->window();
  bool inGroup = false;
  int index = 0;
  if (pDX->m_bSaveAndValidate) value = -1;
  // Walks the template in order. The group starts at firstId and ends at the next control with the
  // group style, and non-radio controls inside it do not advance index. For example, a radio at
  // firstId, then a label, then a checked radio gives value 1. If several are checked, the last
  // wins, and loading -1 unchecks them all.
  for (const auto& c : t->controls) {
    if (c.id == firstId) {
      inGroup = true;
    } else if (inGroup && (c.style & ui::kStyleGroup)) {
      break;
    }
    if (!inGroup || c.kind != ui::ControlKind::kRadioButton) continue;
    if (pDX->m_bSaveAndValidate) {
      if (w->GetCheck(c.id)) value = index;
    } else {
      w->SetCheck(c.id, index == value ? 1 : 0);
    }
    ++index;
  }
}
