// CSendwellCtrl::SendFiles: the queue packed into one archive and posted.
#include <algorithm>
#include <optional>

#include "platform/framework/message_box.h"
#include "platform/shell/file_name.h"
#include "platform/shell/file_system.h"
#include "platform/shell/private_file.h"
#include "platform/shell/run_folder.h"
#include "platform/ui/clock.h"
#include "src/control/sendwell_ctrl.h"
#include "src/control/workspace_path.h"
#include "src/upload/upload_request.h"
#include "src/upload/zip_status_dlg.h"

namespace {

// TRUE while any control of the module runs SendFiles.
BOOL s_inSendFiles = FALSE;

constexpr char kPackingFailed[] =
    "An error occurred preparing your files for upload. \n This may be caused by a lack of "
    "disk space.\n\nPlease verify that you have space on your primary drive and try again.";
constexpr char kSentMessage[] =
    "Your file(s) have been sent to the server for posting.\n\n If they don't appear in your "
    "Stackel immediately,\n click on the folder to refresh.";
constexpr char kNotSentMessage[] =
    "Your file(s) could not be sent to the server.\n\nThey are still in your list of files; "
    "please try again later.";
constexpr char kBadAccountMessage[] =
    "Your files cannot be sent: the account or sub-account name holds a character that "
    "cannot be used in a file name.\n\nThey are still in your list of files.";
constexpr char kCaption[] = "Kelmarsh";
// An hour of seconds to find a free archive name in.
constexpr int kArchiveNameTries = 3600;

// Tries the archive name for this second and the seconds after it, and
// creates the first that is free, so that another process uploading for the
// same account in the same second never packs into the same archive. ""
// when none can be made.
std::string ReserveArchive(const std::string& workspace, const std::string& acct,
                           const std::string& subAcct) {
  if (workspace.empty()) return "";
  int32_t seconds = static_cast<int32_t>(ui::CalendarTime());
  return ReservePrivateFile(
      kArchiveNameTries, [&](int n) { return ArchiveName(workspace, acct, seconds + n, subAcct); });
}

// Removes the first occurrence of `path` after `from`.
void RemoveQueued(std::vector<std::string>& queue, const std::string& path, size_t from = 0) {
  auto it = std::find(queue.begin() + static_cast<ptrdiff_t>(std::min(from, queue.size())),
                      queue.end(), path);
  if (it != queue.end()) queue.erase(it);
}

// Controls whose SendFiles came while another upload ran, oldest first,
// each holding a reference; they run, in turn, once it has ended.
std::vector<CSendwellCtrl*> s_waiting;

void RunWaitingUploads() {
  while (!s_inSendFiles && !s_waiting.empty()) {
    CSendwellCtrl* next = s_waiting.front();
    s_waiting.erase(s_waiting.begin());
    next->SendFiles();
    next->Release();
  }
}

}  // namespace

bool IsSending() { return s_inSendFiles; }

void CSendwellCtrl::SendFiles() {
  if (m_fileQueue.empty()) return;
  // An upload asked for during another one's dialogs (a page timer, another
  // control) cannot start now, as it could pack the queue being sent, and
  // is not dropped either: the page waits for its SendFilesComplete.
  if (s_inSendFiles) {
    if (std::find(s_waiting.begin(), s_waiting.end(), this) == s_waiting.end()) {
      AddRef();
      s_waiting.push_back(this);
    }
    return;
  }
  SendQueue();
  RunWaitingUploads();
}

void CSendwellCtrl::SendQueue() {
  s_inSendFiles = TRUE;
  struct Clear {
    ~Clear() { s_inSendFiles = FALSE; }
  } clear;

  // Acct and SubAcct become part of a file name: refuse what could name
  // another place before anything is written.
  if (!UsableInFileName(Acct) || !UsableInFileName(SubAcct)) {
    MessageBox(window(), kBadAccountMessage, kCaption, MB_OK);
    return;
  }
  std::string appName = AfxGetModule() ? AfxGetModule()->AppName() : "";
  std::string archive = ReserveArchive(m_tempDir, Acct, SubAcct);
  // The command file lives in a folder of this upload's own, so that two
  // uploads at once cannot swap command files.
  std::optional<PrivateRunFolder> folder;
  if (!archive.empty()) folder.emplace(m_tempDir + kUploadFolderPrefix);
  std::string commandFile = folder && folder->made() ? folder->path() + kCommandFileName : "";
  std::string command = CommandText(Acct, SubAcct, FolderID, Domain, TargetSubAcct, m_docType);
  bool ready = !commandFile.empty() && CreatePrivateFile(commandFile, command) == NewFile::kCreated;
  if (!ready) {
    if (!archive.empty()) DeleteFile(archive);
    folder.reset();
    MessageBox(window(), kPackingFailed, appName, MB_OK);
    return;
  }

  size_t documents = m_fileQueue.size();
  // From here the page's timers and the person's drops run in the upload's
  // dialogs.
  uint32_t emptied = m_emptyListCount;
  m_fileQueue.push_back(commandFile);
  std::vector<std::string> packed = m_fileQueue;
  CZipStatusDlg packing;
  packing.m_strZipName = archive;
  packing.m_pFiles = &packed;
  packing.m_strCommandFile = commandFile;
  packing.DoModal();
  folder.reset();
  // The command file never stays queued: a later upload would pack it
  // twice, and send the documents after it unencrypted.
  RemoveQueued(m_fileQueue, commandFile, documents);

  if (packing.m_nZipResult != 0) {
    DeleteFile(archive);
    MessageBox(window(), kPackingFailed, appName, MB_OK);
    return;
  }
  BOOL sent = PostArchive(archive);
  DeleteFile(archive);
  if (sent) {
    // Only what was sent leaves the queue: files dropped while the upload's
    // dialogs were open stay for the next Send. After an EmptyList in that
    // time nothing sent is left, and a path queued since is a new drop.
    if (m_emptyListCount == emptied) {
      for (size_t i = 0; i < documents; ++i) RemoveQueued(m_fileQueue, packed[i]);
    }
    m_queuedMB = 0;
    for (const auto& path : m_fileQueue) {
      auto info = GetFileInfo(path);
      if (info)
        m_queuedMB += static_cast<int32_t>((info->size + kDropUnitBytes - 1) / kDropUnitBytes);
    }
    InvalidateControl();
    MessageBox(window(), kSentMessage, kCaption, MB_OK);
  } else {
    MessageBox(window(), kNotSentMessage, kCaption, MB_OK);
  }
  // The page may start the next upload or open the file list from its
  // handler: this one is over.
  s_inSendFiles = FALSE;
  FireEvent(eventidSendFilesComplete);
}
