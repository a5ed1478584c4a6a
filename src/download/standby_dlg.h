// CStandbyDlg: "Please standby....", which holds the user for up to a
// minute while the server cleans up after an interrupted upload. It counts
// the seconds on its bar and closes itself at the 60th; Escape closes it at
// once. The caller shows it and ignores how it ended.
#ifndef SENDWELL_SRC_DOWNLOAD_STANDBY_DLG_H_
#define SENDWELL_SRC_DOWNLOAD_STANDBY_DLG_H_

#include <cstdint>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_controls.h"

class CStandbyDlg : public CDialog {
 public:
  // The controls' ids, named alike in the template and, as ids.Standby,
  // for page scripts.
  enum ControlId : int {
    kIdText = 201,
    kIdProgress = 203,
  };

  explicit CStandbyDlg(ui::Window* parent = nullptr);

  static constexpr int kTimerId = 1;
  static constexpr int kTickMs = 1000;
  static constexpr uint16_t kTicks = 60;

  uint16_t m_nTicks = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnTimer(int timerId) override;

 private:
  CProgressCtrl m_progress;
};

#endif  // SENDWELL_SRC_DOWNLOAD_STANDBY_DLG_H_
