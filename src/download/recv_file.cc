// CSendwellCtrl::RecvFile: ask where the archive lies, fetch it, tell the
// service, unpack it.
#include <strings.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/framework/exception.h"
#include "platform/framework/message_box.h"
#include "platform/inet/internet_session.h"
#include "platform/registry/registry.h"
#include "platform/shell/desktop_folder.h"
#include "platform/shell/file_system.h"
#include "platform/shell/private_file.h"
#include "platform/ui/backend.h"
#include "platform/ui/clock.h"
#include "src/control/sendwell_ctrl.h"
#include "src/control/workspace_path.h"
#include "src/download/file_reference.h"
#include "src/download/unpacker.h"
#include "src/transport/domain_address.h"
#include "src/transport/internet_warning.h"
#include "src/transport/sync_session.h"
#include "src/transport/xfer_status_dlg.h"

namespace {

// TRUE while any control of the module runs RecvFile.
BOOL s_inRecvFile = FALSE;

constexpr char kFolderTitle[] = "Select a folder to download into:";
constexpr char kLocateScript[] = "/ws/xfile.asp";
constexpr char kCleanupScript[] = "/ws/cleanup.asp";
constexpr int kLocalNameTries = 1000;
constexpr uint32_t kLocateReplyMs = 5000;
constexpr uint32_t kDownloadReplyMs = 5000;
constexpr uint32_t kCleanupReplyMs = 100;
constexpr uint32_t kPauseMs = 500;
constexpr unsigned kReplyLine = 1024;
constexpr char kErrorReportCaption[] = "Error Occurred";
constexpr char kTooLong[] =
    "The file cannot be downloaded: its name or the chosen folder is too long.";
constexpr char kCannotDownload[] = "The file cannot be downloaded: ";
constexpr char kNoWorkspace[] =
    "The file cannot be downloaded: there is no private folder for temporary files to "
    "receive it in.";

std::string FormHeaders() {
  return std::string("Accept: */*\nUser-Agent: ") + kDownloadAgent +
         "\nContent-Type: application/x-www-form-urlencoded\n";
}

std::string FormEncode(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Reads the first line of a reply within `windowMs`: its text without the
// line end, or "" when none was complete in time. The network is waited for
// in real time, which the clock counts too; a reply that has already ended
// waits out the window on the clock instead of polling.
std::string ReadReplyLine(CHttpFile* reply, uint32_t windowMs) {
  uint32_t deadline = ui::GetTickCount() + windowMs;
  char line[kReplyLine];
  if (reply->ReadString(line, sizeof line, std::chrono::milliseconds(windowMs)) == nullptr) {
    int32_t left = static_cast<int32_t>(deadline - ui::GetTickCount());
    if (left > 0) ui::Sleep(static_cast<uint32_t>(left));
    return "";
  }
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Shows a "$" report; true when the line was one.
bool ShowErrorReport(ui::Window* owner, const std::string& line) {
  if (line.empty() || line[0] != '$') return false;
  MessageBox(owner, line.substr(1), kErrorReportCaption, MB_OK);
  return true;
}

// False (and the status shown) when the request's status is not 2xx.
bool CheckStatus(ui::Window* owner, CHttpFile* request, const std::string& caption) {
  uint32_t status = 0;
  request->QueryInfoStatusCode(status);
  if (StatusPasses(status)) return true;
  MessageBox(owner, "Status Code is " + std::to_string(status), caption, MB_OK);
  return false;
}

// Creates the local archive under `name`, or "1-name", "2-name", ... when
// another download (of this process or another) holds that name; "" when
// none can be made.
std::string ReserveLocalArchive(const std::string& workspace, const std::string& name) {
  return ReservePrivateFile(kLocalNameTries, [&](int n) {
    return workspace + (n == 0 ? name : std::to_string(n) + "-" + name);
  });
}

// The workspace in view mode; otherwise the folder the person chooses, which
// becomes the current directory. False when the person cancels.
bool ChooseDestination(ui::Window* owner, const std::string& workspace, BOOL viewMode,
                       std::string* destination) {
  *destination = workspace;
  if (viewMode) return true;
  std::string current = CurrentDirectory();
  std::string desktop;
  RegQueryText(kShellFoldersKey, "Desktop", &desktop, kMaxPath);
  std::string preselect = strcasecmp(current.c_str(), desktop.c_str()) == 0 ? "" : current;
  std::string chosen;
  if (!ui::GetBackend().ChooseFolder(owner, kFolderTitle, preselect, &chosen)) return false;
  *destination = chosen;
  SetCurrentDirectory(chosen);
  return true;
}

// The connection to the service's host; null (an internet failure shown)
// when there is none.
std::unique_ptr<CHttpConnection> Connect(CInternetSession* session, const std::string& domain) {
  std::string host;
  uint16_t port;
  if (!SplitDomain(domain, &host, &port)) return nullptr;
  try {
    return std::unique_ptr<CHttpConnection>(session->GetHttpConnection(host.c_str(), port));
  } catch (const CInternetException& error) {
    ShowInternetWarning(error, kDownloadErrorBuffer);
    return nullptr;
  }
}

// Asks the service where the archive lies. A failing status, a "$" report
// and an internet failure are shown to the person here; each makes the
// answer kEmpty or kError, with nothing to fetch.
ReplyKind LocateArchive(ui::Window* owner, CHttpConnection* connection,
                        const std::vector<std::string>& form, const std::string& domain,
                        FileReference* reference, std::string* report) {
  try {
    std::unique_ptr<CHttpFile> request(connection->OpenRequest(
        "POST", kLocateScript, nullptr, 1, nullptr, nullptr, kPostRequestFlags));
    request->AddRequestHeaders(FormHeaders().c_str(), HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    uint64_t length = 0;
    for (const auto& piece : form) length += piece.size();
    request->SendRequestEx(length);
    for (const auto& piece : form) request->Write(piece.data(), piece.size());
    request->EndRequest();
    bool passed = CheckStatus(owner, request.get(), kLocateScript);
    ReplyKind kind =
        ParseLocateReply(ReadReplyLine(request.get(), kLocateReplyMs), domain, reference, report);
    if (kind == ReplyKind::kError) MessageBox(owner, *report, kErrorReportCaption, MB_OK);
    return passed ? kind : ReplyKind::kEmpty;
  } catch (const CInternetException& error) {
    // Without a reference there is nothing to fetch: no request to the
    // bare domain.
    ShowInternetWarning(error, kDownloadErrorBuffer);
    return ReplyKind::kEmpty;
  }
}

// False, with the reason shown, when the located archive names no file or
// would not fit the workspace or the destination.
bool CanReceive(ui::Window* owner, ReplyKind kind, const std::string& report,
                const std::string& localPath, const std::string& destination) {
  if (kind == ReplyKind::kUnusable) {
    MessageBox(owner, kCannotDownload + report + ".", kErrorReportCaption, MB_OK);
    return false;
  }
  if (kind == ReplyKind::kTooLong || localPath.size() >= kMaxPath ||
      destination.size() + 1 >= kMaxPath) {
    MessageBox(owner, kTooLong, kErrorReportCaption, MB_OK);
    return false;
  }
  return true;
}

// Fetches the archive into a new file of the workspace under the transfer
// dialog. The file's path goes to *localArchive and to the page's
// *downloadedName once it is made, before the dialog runs; a stopped transfer
// deletes it. True only when every byte arrived. *refused when the service
// answered with a failing status: it then has nothing to clean up.
bool FetchArchive(ui::Window* owner, CInternetSession* session, const FileReference& reference,
                  const std::string& workspace, std::string* localArchive,
                  std::string* downloadedName, bool* refused) {
  try {
    std::unique_ptr<CHttpFile> response(
        session->OpenURL(reference.url.c_str(), 1, INTERNET_FLAG_TRANSFER_BINARY));
    if (!CheckStatus(owner, response.get(), reference.url)) {
      *refused = true;
      ShowErrorReport(owner, ReadReplyLine(response.get(), kDownloadReplyMs));
      return false;
    }
    *localArchive = ReserveLocalArchive(workspace, reference.localName);
    *downloadedName = *localArchive;
    CXferStatusDlg transfer;
    transfer.m_pFile = response.get();
    transfer.m_strFileName = *localArchive;
    transfer.DoModal();
    if (transfer.m_bStop) DeleteFile(*localArchive);
    return !transfer.m_bStop && transfer.m_nDone == transfer.m_nTotal;
  } catch (const CInternetException& error) {
    ShowInternetWarning(error, kDownloadErrorBuffer);
    return false;
  }
}

// Lets the service clean up after the download, whatever the transfer did.
void CleanUpOnService(ui::Window* owner, CHttpConnection* connection) {
  try {
    std::unique_ptr<CHttpFile> request(connection->OpenRequest(
        "POST", kCleanupScript, nullptr, 1, nullptr, nullptr, kPostRequestFlags));
    request->SendRequest();
    CheckStatus(owner, request.get(), kCleanupScript);
    ShowErrorReport(owner, ReadReplyLine(request.get(), kCleanupReplyMs));
  } catch (const CInternetException& error) {
    ShowInternetWarning(error, kDownloadErrorBuffer);
  }
}

}  // namespace

bool IsReceiving() { return s_inRecvFile; }

BOOL CSendwellCtrl::RecvFile() {
  if (s_inRecvFile) return FALSE;
  s_inRecvFile = TRUE;
  struct Clear {
    ~Clear() { s_inRecvFile = FALSE; }
  } clear;
  // The mode this call was started in, whatever runs in its dialogs.
  const BOOL viewMode = m_viewMode;

  std::unique_ptr<CSyncSession> session;
  try {
    session = std::make_unique<CSyncSession>(kDownloadAgent, INTERNET_OPEN_TYPE_PRECONFIG);
  } catch (const CInternetException& error) {
    ThrowError(E_FAIL, error.text());
  }

  // Nowhere to receive the archive: nothing to ask the person or the service.
  if (m_tempDir.empty()) {
    MessageBox(window(), kNoWorkspace, kErrorReportCaption, MB_OK);
    return FALSE;
  }
  std::string destination;
  if (!ChooseDestination(window(), m_tempDir, viewMode, &destination)) return FALSE;
  std::unique_ptr<CHttpConnection> connection = Connect(session.get(), Domain);
  if (!connection) return FALSE;

  FileReference reference;
  std::string report;
  const std::vector<std::string> form = {
      "acct=",     FormEncode(Acct),    "&FileID=",        FormEncode(FileID),
      "&subacct=", FormEncode(SubAcct), "&targetSubAcct=", FormEncode(TargetSubAcct)};
  ReplyKind kind = LocateArchive(window(), connection.get(), form, Domain, &reference, &report);
  if (kind == ReplyKind::kEmpty || kind == ReplyKind::kError) return FALSE;
  if (!CanReceive(window(), kind, report, m_tempDir + reference.localName, destination)) {
    return FALSE;
  }
  ui::Sleep(kPauseMs);

  std::string localArchive;
  bool refused = false;
  bool received = FetchArchive(window(), session.get(), reference, m_tempDir, &localArchive,
                               &DownLoadedFileName, &refused);
  ui::Sleep(kPauseMs);
  if (!refused) CleanUpOnService(window(), connection.get());
  connection.reset();
  session->Close();
  if (!received) return FALSE;

  if (destination.empty()) RegQueryText(kShellFoldersKey, "Desktop", &destination, kMaxPath);
  if (destination.empty() || destination.back() != '/') destination += '/';
  UnpackRequest unpack;
  unpack.archive = localArchive;
  unpack.destination = destination;
  unpack.workspace = m_tempDir;
  unpack.viewMode = viewMode;
  unpack.owner = window();
  UnpackOutcome outcome = UnpackDownload(unpack);
  DeleteFile(localArchive);
  return outcome == UnpackOutcome::kNotAnArchive ? FALSE : TRUE;
}
