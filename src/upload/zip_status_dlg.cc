#include "src/upload/zip_status_dlg.h"

#include "src/resources/resource_ids.h"
#include "src/upload/new_zip_file.h"

namespace {
constexpr int kPackTimer = 1;
constexpr int kPackTimerMs = 100;
}  // namespace

CZipStatusDlg::CZipStatusDlg() : CDialog(IDD_ZIP_STATUS, nullptr) {}

void CZipStatusDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kIdProgressAll, m_progressAll);
  DDX_Control(pDX, kIdProgressFile, m_progressFile);
}

BOOL CZipStatusDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_progressAll.SetPos(0);
  m_progressFile.SetPos(0);
  SetTimer(kPackTimer, kPackTimerMs);
  return TRUE;
}

// Nobody may stop packing half-way: Escape and the close box do nothing.
void CZipStatusDlg::OnCancel() {}

void CZipStatusDlg::OnTimer(int) {
  KillTimer(kPackTimer);
  PackAll();
  OnOK();
}

void CZipStatusDlg::ShowAllFiles(int percent) {
  m_progressAll.SetPos(percent);
  if (window()) window()->UpdateNow();
}

void CZipStatusDlg::ShowCurrentFile(int percent) {
  m_progressFile.SetPos(percent);
  if (window()) window()->UpdateNow();
}

void CZipStatusDlg::PackAll() {
  CNewZipFile zip(m_strZipName.c_str());
  size_t n = m_pFiles ? m_pFiles->size() : 0;
  for (size_t i = 0; i < n; ++i) {
    const std::string& path = (*m_pFiles)[i];
    // The bar counts the file about to be packed as done.
    ShowAllFiles(static_cast<int>(100 * (i + 1) / n));
    std::string spec = "\"" + path + "\"";
    // Only the command file the upload appended goes in plain; a document
    // that happens to share its name is packed like any other.
    if (!m_strCommandFile.empty() && path == m_strCommandFile) {
      zip.SetPassword(FALSE);
      m_nZipResult = zip.AddItem(spec.c_str(), nullptr, this);
    } else {
      m_nZipResult = zip.AddWrapped(static_cast<int>(i), spec.c_str(), nullptr, this);
    }
    if (m_nZipResult != 0) break;
  }
}
