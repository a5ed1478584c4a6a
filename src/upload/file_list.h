// CFileList: the "Sendwell File List" dialog, where the user reviews the
// queue, adds and removes files, picks a document type, and sends or
// discards the queue.
//
// One module-wide instance, s_fileListDialog, shared by every control. The
// launcher (CSendwellCtrl::ShowFileList) presets the exchange members,
// shows it, and reads m_sendRequested, m_chosenDocType and m_totalMB back;
// the dialog edits the control's queue in place through m_pFileQueue and
// never sends anything itself. m_chosenDocType and m_savedRect carry over
// from one showing to the next. UI thread only.
#ifndef SENDWELL_SRC_UPLOAD_FILE_LIST_H_
#define SENDWELL_SRC_UPLOAD_FILE_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_controls.h"

// The end code with which a drop closes the open dialog to have it shown
// again with the grown queue.
constexpr int ID_FILELIST_REOPEN = 2938;

class CFileList : public CDialog {
 public:
  // The controls' ids, named alike in the template and, as ids.FileList,
  // for page scripts.
  enum ControlId : int {
    kIdCancel = 1,  // empties the queue and closes; Enter
    kIdRemove = 2,  // Escape
    kIdRemoveAll = 3,
    kIdBrowse = 4,
    kIdSend = 5,
    kIdFiles = 210,
    kIdFileCount = 211,
    kIdTotalKB = 213,
    kIdDocTypeLabel = 231,
    kIdDocTypeNames = 232,
    kIdDocTypes = 233,
  };

  CFileList();

  std::vector<std::string>* m_pFileQueue = nullptr;
  // The queue's size in units of 1,024 bytes, each file rounded down.
  int32_t m_totalMB = 0;
  int32_t m_limitMB = 0;
  BOOL m_ignoreLimit = FALSE;
  int m_sendRequested = 0;
  // Where a drop found the dialog; an empty rectangle means centred.
  ui::Rect m_savedRect;
  std::string m_docTypes;      // codes separated by "|"
  std::string m_docTypeNames;  // display names, in the same order
  std::string m_chosenDocType;
  // Set by the launcher while the dialog is on screen.
  BOOL m_isOpen = FALSE;

  // The list entry of a queued file: its path and its size.
  static std::string EntryText(const std::string& path);
  // Splits at "|" as the type lists are given: "one||two" gives three
  // entries, "one|" only one.
  static std::vector<std::string> SplitTypes(const std::string& text);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(int id, int notifyCode) override;

 private:
  void OnClearAndClose();
  void OnRemove();
  void OnRemoveAll();
  void OnBrowse();
  void OnSend();
  void UpdateButtons();
  void UpdateTotals();
  void AppendEntry(const std::string& path);

  CListBox m_listFiles;
  CButton m_btnRemove;
  CButton m_btnRemoveAll;
  CButton m_btnSend;
  CStatic m_staticDocType;
  CComboBox m_comboDocTypeNames;
  CComboBox m_comboDocTypes;
  CStatic m_staticCount;
  CStatic m_staticKB;
};

extern CFileList s_fileListDialog;

#endif  // SENDWELL_SRC_UPLOAD_FILE_LIST_H_
