// CSendwellCtrl::RecvFile: ask where the archive lies, fetch it, tell the
// service, unpack it.
#include <strings.h>

#include <cctype>
#include <chrono>
#include <memory>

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
constexpr char kFormHeaders[] =
    "Accept: */*\nUser-Agent: Vaultry_Sendwell_Client\n"
    "Content-Type: application/x-www-form-urlencoded\n";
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

  // 1. Where to put the documents.
  std::string destination = m_tempDir;
  if (!viewMode) {
    std::string current = CurrentDirectory();
    std::string desktop;
    RegQueryText(kShellFoldersKey, "Desktop", &desktop, kMaxPath);
    std::string preselect = strcasecmp(current.c_str(), desktop.c_str()) == 0 ? "" : current;
    std::string chosen;
    if (!ui::GetBackend().ChooseFolder(window(), kFolderTitle, preselect, &chosen)) return FALSE;
    destination = chosen;
    SetCurrentDirectory(chosen);
  }

  // 2. The connection.
  std::string host;
  uint16_t port;
  if (!SplitDomain(Domain, &host, &port)) return FALSE;
  std::unique_ptr<CHttpConnection> connection;
  try {
    connection.reset(session->GetHttpConnection(host.c_str(), port));
  } catch (const CInternetException& error) {
    ShowInternetWarning(error, kDownloadErrorBuffer);
    return FALSE;
  }

  BOOL result = FALSE;
  FileReference reference;
  ReplyKind kind = ReplyKind::kEmpty;
  std::string report;
  bool failed = false;
  std::string localArchive;

  // 3, step 1: where the archive lies.
  try {
    std::unique_ptr<CHttpFile> request(connection->OpenRequest(
        "POST", kLocateScript, nullptr, 1, nullptr, nullptr, kPostRequestFlags));
    request->AddRequestHeaders(kFormHeaders, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    const std::string pieces[] = {"acct=",       FormEncode(Acct),    "&FileID=",
                                  FormEncode(FileID), "&subacct=", FormEncode(SubAcct),
                                  "&targetSubAcct=",  FormEncode(TargetSubAcct)};
    uint64_t length = 0;
    for (const auto& p : pieces) length += p.size();
    request->SendRequestEx(length);
    for (const auto& p : pieces) request->Write(p.data(), p.size());
    request->EndRequest();
    failed = !CheckStatus(window(), request.get(), kLocateScript);
    kind = ParseLocateReply(ReadReplyLine(request.get(), kLocateReplyMs), Domain, &reference,
                            &report);
    if (kind == ReplyKind::kError) MessageBox(window(), report, kErrorReportCaption, MB_OK);
  } catch (const CInternetException& error) {
    // Without a reference there is nothing to fetch: no request to the
    // bare domain.
    ShowInternetWarning(error, kDownloadErrorBuffer);
    return FALSE;
  }
  if (failed || kind == ReplyKind::kEmpty || kind == ReplyKind::kError) return FALSE;
  const std::string& url = reference.url;
  const std::string& name = reference.localName;
  if (kind == ReplyKind::kUnusable) {
    MessageBox(window(), kCannotDownload + report + ".", kErrorReportCaption, MB_OK);
    return FALSE;
  }
  if (kind == ReplyKind::kTooLong || (m_tempDir + name).size() >= kMaxPath ||
      destination.size() + 1 >= kMaxPath) {
    MessageBox(window(), kTooLong, kErrorReportCaption, MB_OK);
    return FALSE;
  }
  ui::Sleep(kPauseMs);

  // Step 2: the archive itself.
  if (!failed) {
    try {
      std::unique_ptr<CHttpFile> response(
          session->OpenURL(url.c_str(), 1, INTERNET_FLAG_TRANSFER_BINARY));
      if (!CheckStatus(window(), response.get(), url)) {
        failed = true;
        ShowErrorReport(window(), ReadReplyLine(response.get(), kDownloadReplyMs));
      } else {
        if (destination.empty()) {
          RegQueryText(kShellFoldersKey, "Desktop", &destination, kMaxPath);
        }
        if (destination.empty() || destination.back() != '/') destination += '/';
        localArchive = ReserveLocalArchive(m_tempDir, name);
        DownLoadedFileName = localArchive;
        CXferStatusDlg transfer;
        transfer.m_pFile = response.get();
        transfer.m_strFileName = localArchive;
        transfer.DoModal();
        if (transfer.m_bStop) DeleteFile(localArchive);
        result = !transfer.m_bStop && transfer.m_nDone == transfer.m_nTotal;
      }
    } catch (const CInternetException& error) {
      ShowInternetWarning(error, kDownloadErrorBuffer);
    }
    ui::Sleep(kPauseMs);
  }

  // Step 3: the service may clean up, whatever the transfer did.
  if (!failed) {
    try {
      std::unique_ptr<CHttpFile> request(connection->OpenRequest(
          "POST", kCleanupScript, nullptr, 1, nullptr, nullptr, kPostRequestFlags));
      request->SendRequest();
      CheckStatus(window(), request.get(), kCleanupScript);
      ShowErrorReport(window(), ReadReplyLine(request.get(), kCleanupReplyMs));
    } catch (const CInternetException& error) {
      ShowInternetWarning(error, kDownloadErrorBuffer);
    }
  }
  connection.reset();
  session->Close();
  if (!result) return FALSE;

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
