#include "src/transport/xfer_status_dlg.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/inet/internet_exception.h"
#include "platform/inet/internet_session.h"
#include "platform/ui/backend.h"
#include "platform/ui/clock.h"
#include "src/resources/resource_ids.h"

namespace {

// While the client waits inside a call (spooling a body without a length),
// paint what needs painting.
void PaintWhileWaiting() { ui::GetBackend().PumpPending(); }

}  // namespace

CXferStatusDlg::CXferStatusDlg() : CDialog(IDD_XFER_STATUS, nullptr) {}

CXferStatusDlg::~CXferStatusDlg() {
  if (m_hLocalFile >= 0) close(m_hLocalFile);
}

void CXferStatusDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kIdProgress, m_progress);
  DDX_Text(pDX, kIdBytes, m_strBytes);
  DDX_Text(pDX, kIdTitle, m_strTitle);
}

BOOL CXferStatusDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bStop = FALSE;
  m_bCancelled = FALSE;
  SetInternetIdleHook(&PaintWhileWaiting);
  if (m_bUpload) {
    PrepareUpload();
  } else {
    PrepareDownload();
  }
  SetInternetIdleHook(nullptr);
  SetTimer(kTimerId, kTimerPeriodMs);
  m_strTitle = "Transferring " + m_strFileName;
  window()->BringToTop();
  return TRUE;
}

void CXferStatusDlg::PrepareUpload() {
  if (m_pFile == nullptr) return;
  m_nDone = 0;
  m_hLocalFile = open(m_strFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_hLocalFile < 0) {
    m_bStop = TRUE;
    return;
  }
  off_t size = lseek(m_hLocalFile, 0, SEEK_END);
  lseek(m_hLocalFile, 0, SEEK_SET);
  m_nTotal = size > 0 ? size : 0;
  m_nStep = std::max<int64_t>(m_nTotal / kRefreshes, 1);
  m_nNextRefresh = m_nStep;
}

void CXferStatusDlg::PrepareDownload() {
  if (m_pFile == nullptr) return;
  try {
    m_nTotal = static_cast<int64_t>(m_pFile->GetLength());
  } catch (const CInternetException&) {
    // The body cannot even be measured: nothing will be read from it.
    m_bStop = TRUE;
    return;
  }
  m_nStep = std::max<int64_t>(m_nTotal / kRefreshes, 1);
  m_nNextRefresh = m_nStep;
  m_nDone = 0;
  // Never through a link someone left at the destination's name.
  m_hLocalFile =
      open(m_strFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (m_hLocalFile < 0) m_bStop = TRUE;
}

void CXferStatusDlg::OnCancel() {
  // A failure that already stopped the transfer stays a failure.
  if (!m_bStop) m_bCancelled = TRUE;
  m_bStop = TRUE;
}

void CXferStatusDlg::Finish(int result) {
  KillTimer(kTimerId);
  if (m_hLocalFile >= 0) {
    close(m_hLocalFile);
    m_hLocalFile = -1;
  }
  EndDialog(result);
}

void CXferStatusDlg::OnTimer(int) {
  if (m_bStop) {
    Finish(IDCANCEL);
    return;
  }
  char buffer[kUploadChunk];
  uint32_t deadline = ui::GetTickCount() + kTickBudgetMs;
  while (static_cast<int32_t>(ui::GetTickCount() - deadline) < 0 && !m_bStop) {
    bool more = m_bUpload ? UploadChunk(buffer) : DownloadChunk(buffer);
    if (!more) return;
  }
}

bool CXferStatusDlg::UploadChunk(char* buffer) {
  ssize_t n;
  do {
    n = read(m_hLocalFile, buffer, kUploadChunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    m_bStop = TRUE;
    Finish(IDCANCEL);
    return false;
  }
  if (n == 0) {
    Finish(IDOK);
    return false;
  }
  try {
    m_pFile->Write(buffer, static_cast<size_t>(n));
  } catch (const CInternetException&) {
    // Not counted; the next tick closes the file and ends as cancelled.
    m_bStop = TRUE;
    return false;
  }
  Count(static_cast<size_t>(n));
  return true;
}

bool CXferStatusDlg::DownloadChunk(char* buffer) {
  size_t n;
  try {
    n = m_pFile->Read(buffer, kDownloadChunk);
  } catch (const CInternetException&) {
    m_bStop = TRUE;
    Finish(IDCANCEL);
    return false;
  }
  if (n == 0) {
    Finish(IDOK);
    return false;
  }
  // Only what was stored counts: a failed write (a full disk) stops the
  // transfer as a failed read does on the way up.
  size_t written = 0;
  while (written < n) {
    ssize_t w = write(m_hLocalFile, buffer + written, n - written);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      m_bStop = TRUE;
      Finish(IDCANCEL);
      return false;
    }
    written += static_cast<size_t>(w);
  }
  Count(n);
  return true;
}

void CXferStatusDlg::Count(size_t bytes) {
  m_nDone += static_cast<int64_t>(bytes);
  if (m_nDone > m_nNextRefresh) {
    m_nNextRefresh += m_nStep;
    Refresh();
  }
}

void CXferStatusDlg::Refresh() {
  m_strBytes =
      std::to_string(m_nDone) + " of " + std::to_string(m_nTotal) + " bytes transferred...";
  UpdateData(FALSE);
  // An unknown or short total must neither divide by zero nor pass 100.
  int64_t percent = m_nTotal > 0 ? std::min<int64_t>(m_nDone * 100 / m_nTotal, 100) : 0;
  m_progress.SetPos(static_cast<int>(percent));
  window()->UpdateNow();
}
