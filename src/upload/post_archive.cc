// CSendwellCtrl::PostArchive: one archive, one multipart POST.
#include <sys/stat.h>

#include <memory>

#include "platform/inet/internet_session.h"
#include "src/control/sendwell_ctrl.h"
#include "src/download/standby_dlg.h"
#include "src/transport/domain_address.h"
#include "src/transport/internet_warning.h"
#include "src/transport/sync_session.h"
#include "src/transport/xfer_status_dlg.h"
#include "src/upload/upload_request.h"

namespace {

// Replies are drained in lines of at most this many characters.
constexpr unsigned kReplyLine = 600;

void DrainReply(CHttpFile* request) {
  char line[kReplyLine + 1];
  std::string reply;
  while (request->ReadString(line, sizeof line) != nullptr) reply += line;
}

}  // namespace

BOOL CSendwellCtrl::PostArchive(std::string archivePath) {
  BOOL sent = FALSE;
  std::string host;
  uint16_t port;
  if (!SplitDomain(Domain, &host, &port)) return FALSE;
  std::string appName = AfxGetModule() ? AfxGetModule()->AppName() : "";
  std::unique_ptr<CInternetSession> session;
  std::unique_ptr<CHttpConnection> connection;
  std::unique_ptr<CHttpFile> request;
  bool cancelled = false;
  try {
    session = std::make_unique<CInternetSession>(appName.c_str(), 1, INTERNET_OPEN_TYPE_PRECONFIG);
    connection.reset(session->GetHttpConnection(host.c_str(), port));
    std::string preamble = UploadPreamble(archivePath);
    request.reset(connection->OpenRequest("POST", kUploadScript, nullptr, 1, nullptr, kPostVersion,
                                          kPostRequestFlags));
    request->AddRequestHeaders(kUploadContentType, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    struct stat st;
    int64_t archiveSize = stat(archivePath.c_str(), &st) == 0 ? st.st_size : 0;

    CXferStatusDlg transfer;
    transfer.m_bUpload = TRUE;
    transfer.m_pFile = request.get();
    transfer.m_strFileName = archivePath;
    request->SendRequestEx(preamble.size() + static_cast<uint64_t>(archiveSize) +
                           kUploadTrailerLength);
    request->Write(preamble.data(), preamble.size());
    transfer.DoModal();
    bool wholeArchive = transfer.m_nDone == archiveSize;

    if (transfer.m_bStop) {
      cancelled = transfer.m_bCancelled;
      CStandbyDlg standby;
      standby.DoModal();
      // Short of its declared length: the request is dropped, never
      // completed; the failure that follows is news only when the person
      // did not stop it.
      request->EndRequest();
      DrainReply(request.get());
    } else {
      request->Write(kUploadTrailer, kUploadTrailerLength);
      request->EndRequest();
      uint32_t status = 0;
      bool answered = request->QueryInfoStatusCode(status);
      DrainReply(request.get());
      // Sent means every byte went out and the service took it.
      sent = wholeArchive && answered && StatusPasses(status);
    }
  } catch (const CInternetException& error) {
    if (!cancelled) ShowInternetWarning(error, kUploadErrorBuffer);
    sent = FALSE;
  }
  request.reset();
  connection.reset();
  if (session) session->Close();
  return sent;
}
