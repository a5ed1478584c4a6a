/*
 * Runs the file-list dialog over a path queue the caller owns through m_pFileQueue: list rows stay
 * index-aligned with the queue through remove, remove-all and browse, and each change recomputes
 * the count, the kilobyte total and the Send button. The type combos are filled from '|'-separated
 * texts, with names and codes paired by position. Send records the chosen code and closes only
 * below the storage limit, otherwise it shows a message and stays open; the cancel button empties
 * the queue before closing.
 */
#include "src/upload/file_list.h"

#include <strings.h>

#include <algorithm>
#include <climits>

#include "platform/framework/message_box.h"
#include "platform/shell/file_system.h"
#include "platform/ui/backend.h"
#include "src/resources/resource_ids.h"

CFileList s_fileListDialog;

namespace {

constexpr int kListExtentPixels = 512;
constexpr char kDefaultTypePrefix[] = "Sendwell Default Document";
constexpr char kLimitMessage[] =
    "You have exceeded the storage limit of your account.\n\nRemove some files and try again.";
constexpr char kLimitCaption[] = "Kelmarsh Stackels";

// A queued path that has gone away counts as empty.
uint64_t SizeOf(const std::string& path) {
  auto info = GetFileInfo(path);
  // Directories also count as 0 bytes.
  return info && !info->isDirectory ? info->size : 0;
}

}  // namespace

CFileList::CFileList() : CDialog(IDD_FILE_LIST, nullptr) {}

std::string CFileList::EntryText(const std::string& path) {
  uint64_t size = SizeOf(path);
  if (size < 1024) return path + " (" + std::to_string(size) + " bytes)";
  // Kilobytes truncate: 1023 bytes shows "(1023 bytes)", 1536 shows "(1 kb)".
  return path + " (" + std::to_string(size / 1024) + " kb)";
}

std::vector<std::string> CFileList::SplitTypes(const std::string& text) {
  std::vector<std::string> entries;
  std::string rest = text;
  size_t bar;
  // Empty pieces are kept except a final one: "a||b" gives "a", "", "b"; "a|" gives only "a"; an
  // empty text gives none.
  while (!rest.empty() && (bar = rest.find('|')) != std::string::npos) {
    entries.push_back(rest.substr(0, bar));
    rest = rest.substr(bar + 1);
  }
  if (!rest.empty()) entries.push_back(rest);
  return entries;
}

void CFileList::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kIdFiles, m_listFiles);
  DDX_Control(pDX, kIdRemove, m_btnRemove);
  DDX_Control(pDX, kIdRemoveAll, m_btnRemoveAll);
  DDX_Control(pDX, kIdSend, m_btnSend);
  DDX_Control(pDX, kIdDocTypeLabel, m_staticDocType);
  DDX_Control(pDX, kIdDocTypeNames, m_comboDocTypeNames);
  DDX_Control(pDX, kIdDocTypes, m_comboDocTypes);
  DDX_Control(pDX, kIdFileCount, m_staticCount);
  DDX_Control(pDX, kIdTotalKB, m_staticKB);
}

BOOL CFileList::OnInitDialog() {
  CDialog::OnInitDialog();
  m_sendRequested = 0;
  m_listFiles.SetHorizontalExtent(kListExtentPixels);

  for (const auto& code : SplitTypes(m_docTypes)) m_comboDocTypes.AddString(code);
  for (const auto& name : SplitTypes(m_docTypeNames)) m_comboDocTypeNames.AddString(name);

  // The default type is searched from the second entry on, the first last.
  int names = m_comboDocTypeNames.GetCount();
  // With 3 names the order is 1, 2, 0; with no names the loop never runs, so the modulo never sees
  // zero. The match ignores case and needs only the prefix.
  for (int k = 0; k < names; ++k) {
    int i = (k + 1) % names;
    if (strncasecmp(m_comboDocTypeNames.GetText(i).c_str(), kDefaultTypePrefix,
                    sizeof kDefaultTypePrefix - 1) == 0) {
      m_comboDocTypeNames.SetCurSel(i);
      break;
    }
  }
  if (names > 1) {
    m_comboDocTypeNames.ShowWindow(TRUE);
    m_staticDocType.ShowWindow(TRUE);
  }

  // A nonzero width marks a saved position.
  if (m_savedRect.width() != 0) {
    window()->MoveWindow(m_savedRect);
    window()->BringToTop();
  }

  if (m_pFileQueue != nullptr) {
    for (const auto& path : *m_pFileQueue) AppendEntry(path);
  }
  UpdateButtons();
  return TRUE;
}

BOOL CFileList::OnCommand(int id, int notifyCode) {
  // Only button clicks are handled here; anything else returns FALSE.
  if (notifyCode != ui::BN_CLICKED) return FALSE;
  switch (id) {
    case kIdCancel:
      OnClearAndClose();
      return TRUE;
    case kIdRemove:
      OnRemove();
      return TRUE;
    case kIdRemoveAll:
      OnRemoveAll();
      return TRUE;
    case kIdBrowse:
      OnBrowse();
      return TRUE;
    case kIdSend:
      OnSend();
      return TRUE;
    default:
      return FALSE;
  }
}

void CFileList::AppendEntry(const std::string& path) {
  int index = m_listFiles.AddString(EntryText(path));
  m_listFiles.SetCurSel(index);
}

void CFileList::UpdateButtons() {
  bool queued = m_pFileQueue != nullptr && !m_pFileQueue->empty();
  m_btnRemoveAll.EnableWindow(queued);
  // Remove also needs a selected row.
  m_btnRemove.EnableWindow(queued && m_listFiles.GetCurSel() >= 0);
  UpdateTotals();
}

void CFileList::UpdateTotals() {
  uint64_t units = 0;
  uint64_t rest = 0;
  size_t count = m_pFileQueue ? m_pFileQueue->size() : 0;
  for (size_t i = 0; i < count; ++i) {
    uint64_t size = SizeOf((*m_pFileQueue)[i]);
    // Whole kilobytes and leftovers are summed apart: three 1500-byte files give 3 units and 1428
    // left over, shown as 4.
    units += size / 1024;
    rest += size % 1024;
  }
  // m_totalMB keeps the whole-kilobyte sum, clamped to INT32_MAX.
  m_totalMB = static_cast<int32_t>(std::min<uint64_t>(units, INT32_MAX));
  m_staticCount.SetWindowText(std::to_string(count));
  // At most one unit for all the part-kilobytes together.
  m_staticKB.SetWindowText(std::to_string(units + (rest != 0 ? 1 : 0)));
  m_btnSend.EnableWindow(count > 0);
}

void CFileList::OnClearAndClose() {
  m_sendRequested = 0;
  if (m_pFileQueue) m_pFileQueue->clear();
  m_listFiles.ResetContent();
  // The launcher takes the total as the queue's size: an emptied queue must
  // not keep counting against the limit.
  UpdateTotals();
  OnOK();
}

void CFileList::OnRemove() {
  int selected = m_listFiles.GetCurSel();
  // Also refuses a row the queue does not hold, so the two stay aligned.
  if (selected < 0 || m_pFileQueue == nullptr ||
      selected >= static_cast<int>(m_pFileQueue->size())) {
    return;
  }
  m_pFileQueue->erase(m_pFileQueue->begin() + selected);
  m_listFiles.DeleteString(selected);
  int left = m_listFiles.GetCount();
  // The row that slid into place, or the new last row: removing index 2 of 3 selects index 1.
  m_listFiles.SetCurSel(left == 0 ? -1 : std::min(selected, left - 1));
  UpdateButtons();
}

void CFileList::OnRemoveAll() {
  if (m_pFileQueue) m_pFileQueue->clear();
  m_listFiles.ResetContent();
  UpdateButtons();
}

void CFileList::OnBrowse() {
  std::vector<std::string> chosen;
  ui::FileChooserOptions options;
  // Chosen paths are kept only when a queue exists; the buttons refresh either way.
  if (ui::GetBackend().ChooseFiles(window(), options, &chosen) && m_pFileQueue != nullptr) {
    for (const auto& path : chosen) {
      m_pFileQueue->push_back(path);
      AppendEntry(path);
    }
  }
  UpdateButtons();
}

void CFileList::OnSend() {
  m_sendRequested = 1;
  UpdateTotals();
  // The names combo's position indexes the codes combo; with no selection the previous code stays.
  int selected = m_comboDocTypeNames.GetCurSel();
  if (selected >= 0) {
    // A name without a code at its position chooses no type.
    m_chosenDocType =
        selected < m_comboDocTypes.GetCount() ? m_comboDocTypes.GetText(selected) : "";
  }
  // In 64 bits: a large queue must not wrap round below the limit.
  if (m_ignoreLimit || static_cast<int64_t>(m_totalMB) * 1000 < m_limitMB) {
    OnOK();
    return;
  }
  // The dialog stays open with m_sendRequested still 1.
  MessageBox(window(), kLimitMessage, kLimitCaption, MB_OK);
}
