// CZipStatusDlg: the "Prepare Files Status" dialog that packs an upload.
//
// The caller sets m_strZipName (the archive to build), m_pFiles (the paths
// to pack, not owned) and m_strCommandFile (the one path among them that is
// the command file), shows the dialog, and reads m_nZipResult afterwards:
// 0 when every path was packed, else the failing library result. Packing
// runs inside the first timer tick and stops at the first failure; entries
// added before it stay in the archive. The user cannot close the dialog.
#ifndef SENDWELL_SRC_UPLOAD_ZIP_STATUS_DLG_H_
#define SENDWELL_SRC_UPLOAD_ZIP_STATUS_DLG_H_

#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_controls.h"

class CZipStatusDlg : public CDialog {
 public:
  // The controls' ids, named alike in the template and, as ids.ZipStatus,
  // for page scripts.
  enum ControlId : int {
    kIdLabelAll = 201,
    kIdLabelFile = 202,
    kIdProgressAll = 212,
    kIdProgressFile = 213,
  };

  CZipStatusDlg();

  std::string m_strZipName;
  const std::vector<std::string>* m_pFiles = nullptr;
  std::string m_strCommandFile;
  int m_nZipResult = 0;

  // Move the bars ("All Files", "Current File") and repaint at once.
  virtual void ShowAllFiles(int percent);
  virtual void ShowCurrentFile(int percent);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnTimer(int timerId) override;
  void OnCancel() override;

 private:
  void PackAll();

  CProgressCtrl m_progressAll;
  CProgressCtrl m_progressFile;
};

#endif  // SENDWELL_SRC_UPLOAD_ZIP_STATUS_DLG_H_
