/*
 * Runs the overwrite question: data exchange binds the controls and the radio group to the public
 * fields, the chosen radio decides which of the new-name field and the overwrite-all box is
 * enabled, and clicks update that state as they happen.
 */
#include "src/download/overwrite_prompt.h"

#include "platform/framework/message_box.h"
#include "platform/ui/backend.h"
#include "src/resources/resource_ids.h"

COverwritePrompt::COverwritePrompt(ui::Window* parent) : CDialog(IDD_OVERWRITE_PROMPT, parent) {}

void COverwritePrompt::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kIdSkip, m_radioSkip);
  DDX_Control(pDX, kIdOverwriteAll, m_checkOverwriteAll);
  DDX_Control(pDX, kIdNewName, m_editNewName);
  DDX_Text(pDX, kIdNewName, m_strNewName);
  DDX_Text(pDX, kIdPath, m_strPath);
  // DDX_Radio maps the group starting at kIdSkip to m_nChoice by position, -1 when none is
  // checked, so the group's order must match Choice.
  DDX_Radio(pDX, kIdSkip, m_nChoice);
}

// Any value other than skip or overwrite, including the preset -1, enables the new-name field.
void COverwritePrompt::EnableFor(int32_t choice) {
  if (choice == kSkip) {
    m_editNewName.EnableWindow(FALSE);
    m_checkOverwriteAll.EnableWindow(FALSE);
  } else if (choice == kOverwrite) {
    m_editNewName.EnableWindow(FALSE);
    m_checkOverwriteAll.EnableWindow(TRUE);
    m_checkOverwriteAll.SetCheck(m_bOverwriteAll ? 1 : 0);
  } else {
    m_editNewName.EnableWindow(TRUE);
    m_checkOverwriteAll.EnableWindow(FALSE);
  }
}

BOOL COverwritePrompt::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableFor(m_nChoice);
  // Shortened to the path field's width; a path longer than the system's
  // buffers is shortened all the same rather than cut.
  ui::Rect field = window()->GetItemClientRect(kIdPath);
  // The base OnInitDialog already filled the field with the full path, so UpdateData(FALSE) runs
  // again to show the shortened one.
  m_strPath = ui::GetBackend().CompactPath(m_strPath, field.width());
  UpdateData(FALSE);
  PlayDefaultSound();
  return TRUE;
}

BOOL COverwritePrompt::OnCommand(int id, int notifyCode) {
  if (notifyCode != ui::BN_CLICKED) return FALSE;
  switch (id) {
    case kIdSkip:
      EnableFor(kSkip);
      return TRUE;
    case kIdOverwrite:
      EnableFor(kOverwrite);
      return TRUE;
    case kIdNewNameChoice:
      EnableFor(kNewName);
      return TRUE;
    case kIdOverwriteAll:
      m_bOverwriteAll = m_checkOverwriteAll.GetCheck() ? 1 : 0;
      return TRUE;
    default:
      return FALSE;
  }
}
