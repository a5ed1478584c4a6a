// CXferStatusDlg: the "File Transfer Status" dialog, which also moves the
// bytes of every large transfer.
//
// The caller opens the request (upload: headers sent, body begun) or the
// response (download), sets m_pFile, m_strFileName (the local file to send
// or to write) and, for an upload, m_bUpload = 1, and shows the dialog. It
// copies the body in chunks from a 100 ms timer, at most 50 ms of work a
// tick, refreshing its texts and bar about 250 times in all. It ends with
// IDOK when all was moved and IDCANCEL otherwise: the user's Escape or close
// box, a local file that cannot be opened, read, created or written, or an
// internet failure while sending or receiving (shown to nobody: the caller
// decides). The caller then reads m_bStop, m_nDone and m_nTotal, and
// m_bCancelled, TRUE when the stop was the person's own. The dialog
// never closes m_pFile; it always closes the local file. Byte counts are
// 64-bit. UI thread only.
#ifndef SENDWELL_SRC_TRANSPORT_XFER_STATUS_DLG_H_
#define SENDWELL_SRC_TRANSPORT_XFER_STATUS_DLG_H_

#include <cstdint>
#include <string>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_controls.h"
#include "platform/inet/http_file.h"

class CXferStatusDlg : public CDialog {
 public:
  // The controls' ids, named alike in the template and, as ids.XferStatus,
  // for page scripts.
  enum ControlId : int {
    kIdTitle = 201,
    kIdBytes = 202,
    kIdProgress = 203,
  };

  CXferStatusDlg();
  ~CXferStatusDlg() override;

  CHttpFile* m_pFile = nullptr;
  std::string m_strFileName;
  int64_t m_nTotal = 0;
  int64_t m_nStep = 1;
  int64_t m_nNextRefresh = 0;
  int64_t m_nDone = 0;
  BOOL m_bStop = FALSE;
  BOOL m_bCancelled = FALSE;
  int m_hLocalFile = -1;
  BOOL m_bUpload = FALSE;
  std::string m_strBytes;
  std::string m_strTitle;

  static constexpr int kTimerId = 1;
  static constexpr int kTimerPeriodMs = 100;
  static constexpr uint32_t kTickBudgetMs = 50;
  static constexpr size_t kUploadChunk = 8192;
  static constexpr size_t kDownloadChunk = 8191;
  static constexpr int64_t kRefreshes = 250;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnCancel() override;
  void OnTimer(int timerId) override;
  // Shows the counts; runs when m_nDone has passed m_nNextRefresh.
  virtual void Refresh();

 private:
  void PrepareUpload();
  void PrepareDownload();
  void Finish(int result);
  // One chunk each; false when the transfer is over (finished or stopped).
  bool UploadChunk(char* buffer);
  bool DownloadChunk(char* buffer);
  void Count(size_t bytes);

  CProgressCtrl m_progress;
};

#endif  // SENDWELL_SRC_TRANSPORT_XFER_STATUS_DLG_H_
