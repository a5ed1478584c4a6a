/*
 * Drives the standby dialog: each one-second timer tick advances the bar by one, and the kTicks-th
 * tick closes the dialog with OK.
 */
#include "src/download/standby_dlg.h"

#include "src/resources/resource_ids.h"

CStandbyDlg::CStandbyDlg(ui::Window* parent) : CDialog(IDD_STANDBY, parent) {}

void CStandbyDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kIdProgress, m_progress);
}

BOOL CStandbyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Reset here, so a dialog object shown again starts counting from zero.
  m_nTicks = 0;
  SetTimer(kTimerId, kTickMs);
  window()->BringToTop();
  m_progress.SetRange(0, kTicks);
  return TRUE;
}

void CStandbyDlg::OnTimer(int) {
  ++m_nTicks;
  m_progress.SetPos(m_nTicks);
  if (m_nTicks == kTicks) OnOK();
}
