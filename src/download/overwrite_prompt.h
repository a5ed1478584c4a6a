// COverwritePrompt: "File Already Exists", the question asked for each
// downloaded document that would land on an existing file or folder.
//
// The caller presets m_strNewName, m_strPath (the existing path),
// m_nChoice (the remembered choice) and m_bOverwriteAll, shows the dialog,
// and reads m_nChoice (0 keep the existing file, 1 overwrite it, 2 use the
// new name), m_strNewName and m_bOverwriteAll. Confirming reads the
// controls back; Escape keeps the presets, except m_bOverwriteAll, which
// follows the check box as it is clicked. After showing, m_strPath holds the
// path as shortened to fit the dialog. Nothing is validated here.
#ifndef SENDWELL_SRC_DOWNLOAD_OVERWRITE_PROMPT_H_
#define SENDWELL_SRC_DOWNLOAD_OVERWRITE_PROMPT_H_

#include <cstdint>
#include <string>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_controls.h"

class COverwritePrompt : public CDialog {
 public:
  // The controls' ids, named alike in the template and, as
  // ids.OverwritePrompt, for page scripts.
  enum ControlId : int {
    kIdOk = 1,
    kIdNewName = 217,
    kIdPath = 218,
    kIdSkip = 220,
    kIdOverwrite = 221,
    kIdNewNameChoice = 223,
    kIdOverwriteAll = 224,
  };

  explicit COverwritePrompt(ui::Window* parent = nullptr);

  int32_t m_bOverwriteAll = 0;
  std::string m_strNewName;
  std::string m_strPath;
  int32_t m_nChoice = -1;

  enum Choice : int32_t { kSkip = 0, kOverwrite = 1, kNewName = 2 };

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(int id, int notifyCode) override;

 private:
  void EnableFor(int32_t choice);

  CButton m_radioSkip;
  CButton m_checkOverwriteAll;
  CEdit m_editNewName;
};

#endif  // SENDWELL_SRC_DOWNLOAD_OVERWRITE_PROMPT_H_
