// CSendwellCtrl's queue of dropped files and the file-list launcher.
#include <strings.h>

#include <climits>

#include "platform/framework/message_box.h"
#include "platform/shell/drop_files.h"
#include "platform/shell/file_system.h"
#include "src/control/sendwell_ctrl.h"
#include "src/control/workspace_path.h"
#include "src/upload/file_list.h"

namespace {

// TRUE while ShowFileList runs, for every control of the module.
BOOL s_inFileList = FALSE;

constexpr char kLimitMessage[] = "Account MB limit exceeded, files rejected.";
constexpr char kLimitCaption[] = "Kelmarsh Sendwell";
constexpr char kMasterSubAccount[] = "-master-";

bool AcceptsDrops(const std::string& subAcct, const std::string& isCrm) {
  if (!subAcct.empty() && subAcct != kMasterSubAccount) return true;
  return strcasecmp(isCrm.c_str(), "yes") == 0;
}

// The running count stops at its largest value instead of wrapping round.
int32_t AddUnits(int32_t total, uint64_t bytes) {
  uint64_t units = (bytes + kDropUnitBytes - 1) / kDropUnitBytes;
  int64_t sum =
      static_cast<int64_t>(total) + static_cast<int64_t>(std::min<uint64_t>(units, INT32_MAX));
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

}  // namespace

void CSendwellCtrl::OnDropFiles(HDROP drop) {
  if (!AcceptsDrops(SubAcct, isCrm)) {
    DragFinish(drop);
    return;
  }
  uint32_t count = DragQueryFile(drop, kDragQueryCount, nullptr, 0);
  if (!IgnoreLimit && m_queuedMB >= Limit) {
    MessageBox(window(), kLimitMessage, kLimitCaption, MB_OK);
    DragFinish(drop);
    return;
  }
  for (uint32_t i = count; i-- > 0;) {
    char path[kMaxPath];
    uint32_t length = DragQueryFile(drop, i, path, sizeof path);
    // A path that does not fit, or is gone, is skipped like a folder: a cut
    // path could name another file, which would then be uploaded. So is a
    // pipe, socket or device, which packing could wait on for ever.
    auto info = length < sizeof path && path[0] != '\0' ? GetFileInfo(path) : std::nullopt;
    if (!info || !info->isRegular) {
      MessageBeep();
      continue;
    }
    m_fileQueue.push_back(path);
    m_queuedMB = AddUnits(m_queuedMB, info->size);
  }
  DragFinish(drop);
  InvalidateControl();
  if (s_fileListDialog.m_isOpen && s_fileListDialog.window() != nullptr) {
    s_fileListDialog.m_savedRect = s_fileListDialog.window()->GetWindowRect();
    s_fileListDialog.EndDialog(ID_FILELIST_REOPEN);
  }
  if (window()) window()->BringToForeground();
  ShowFileList();
}

void CSendwellCtrl::ShowFileList() {
  if (s_inFileList || IsSending()) return;
  s_inFileList = TRUE;
  CFileList& dialog = s_fileListDialog;
  dialog.m_isOpen = TRUE;
  dialog.m_docTypes = DocTypes;
  dialog.m_docTypeNames = DocTypeNames;
  for (;;) {
    dialog.m_pFileQueue = &m_fileQueue;
    dialog.m_totalMB = m_queuedMB;
    dialog.m_limitMB = Limit;
    dialog.m_ignoreLimit = IgnoreLimit;
    intptr_t result = dialog.DoModal();
    m_queuedMB = dialog.m_totalMB;
    dialog.m_isOpen = FALSE;
    if (result != ID_FILELIST_REOPEN) break;
    dialog.m_isOpen = TRUE;
  }
  InvalidateControl();
  if (window()) window()->Update();
  if (dialog.m_sendRequested == 1) {
    m_docType = dialog.m_chosenDocType;
    SendFiles();
  }
  s_inFileList = FALSE;
}

void CSendwellCtrl::EmptyList() {
  m_fileQueue.clear();
  ++m_emptyListCount;
  InvalidateControl();
  m_queuedMB = 0;
}
