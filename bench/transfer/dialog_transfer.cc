/*
 * Runs one upload and one download through CXferStatusDlg over the platform's internet classes,
 * returning 0 for a confirmed transfer or 1 after printing the cause to stderr. The upload opens a
 * session, a connection and a POST, declares the body length with SendRequestEx, and lets the
 * modal dialog stream the file into the request; it then ends the request, checks the status and
 * drains the reply, which must parse into a length and SHA-256 matching the caller's. The download
 * checks the status before the dialog writes the body. Any CInternetException becomes a failure
 * carrying its text.
 */
#include "bench/transfer/dialog_transfer.h"

#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include "bench/support/server_process.h"
#include "platform/framework/ole_control_module.h"
#include "platform/inet/internet_exception.h"
#include "platform/inet/internet_session.h"
#include "src/transport/sync_session.h"
#include "src/transport/xfer_status_dlg.h"

namespace bench {

namespace {

constexpr char kBodyType[] = "Content-Type: application/octet-stream\r\n";
// The upload drains its reply in lines of this many characters.
constexpr unsigned kReplyLine = 600;

// Prints "what: detail" and returns 1, so each failing path can return its result directly.
int Fail(const char* what, const std::string& detail) {
  fprintf(stderr, "%s: %s\n", what, detail.c_str());
  return 1;
}

}  // namespace

int UploadThroughDialog(const std::string& host, uint16_t port, const std::string& path,
                        const std::string& file, uint64_t size, const std::string& sha256) {
  const std::string agent = AfxGetModule() ? AfxGetModule()->AppName() : "";
  std::string reply;
  try {
    CInternetSession session(agent.c_str(), 1, INTERNET_OPEN_TYPE_PRECONFIG);
    std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(host.c_str(), port));
    std::unique_ptr<CHttpFile> request(connection->OpenRequest(
        "POST", path.c_str(), nullptr, 1, nullptr, kPostVersion, kPostRequestFlags));
    request->AddRequestHeaders(kBodyType, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    // This sends the headers with the declared length before the dialog runs, so the dialog's
    // writes become the body; without it the dialog would have no open request body to write into.
    request->SendRequestEx(size);
    CXferStatusDlg transfer;
    transfer.m_bUpload = TRUE;
    // The dialog gets a raw pointer; `request` keeps ownership and stays alive across DoModal.
    transfer.m_pFile = request.get();
    transfer.m_strFileName = file;
    transfer.DoModal();
    // A stop or a short count fails before EndRequest; for example, 524288 done of a size of
    // 1048576 reports "stopped after 524288 of 1048576 bytes".
    if (transfer.m_bStop || static_cast<uint64_t>(transfer.m_nDone) != size) {
      return Fail("upload", "the dialog stopped after " + std::to_string(transfer.m_nDone) +
                                " of " + std::to_string(size) + " bytes");
    }
    request->EndRequest();
    uint32_t status = 0;
    // When the status query itself fails, status stays 0 and the message reads "status 0".
    if (!request->QueryInfoStatusCode(status) || !StatusPasses(status)) {
      return Fail("upload", "status " + std::to_string(status));
    }
    // One character more than kReplyLine leaves room for the terminator; lines are appended until
    // ReadString returns null.
    char line[kReplyLine + 1];
    while (request->ReadString(line, sizeof line) != nullptr) reply += line;
  } catch (const CInternetException& error) {
    return Fail("upload", error.text());
  }
  uint64_t received = 0;
  std::string digest;
  // The reply is parsed after the try block, once the session and request objects are gone.
  if (!ParseEchoReply(reply, &received, &digest)) return Fail("upload", "odd reply: " + reply);
  if (received != size || digest != sha256) {
    return Fail("upload", "the server received " + std::to_string(received) +
                              " bytes with SHA-256 " + digest);
  }
  return 0;
}

int DownloadThroughDialog(const std::string& url, const std::string& destination, uint64_t size) {
  try {
    CSyncSession session(kDownloadAgent, INTERNET_OPEN_TYPE_PRECONFIG);
    std::unique_ptr<CHttpFile> response(
        session.OpenURL(url.c_str(), 1, INTERNET_FLAG_TRANSFER_BINARY));
    uint32_t status = 0;
    if (!response->QueryInfoStatusCode(status) || !StatusPasses(status)) {
      return Fail("download", "status " + std::to_string(status));
    }
    CXferStatusDlg transfer;
    transfer.m_pFile = response.get();
    transfer.m_strFileName = destination;
    transfer.DoModal();
    // Done must equal the dialog's own total as well as the caller's size.
    if (transfer.m_bStop || transfer.m_nDone != transfer.m_nTotal ||
        static_cast<uint64_t>(transfer.m_nDone) != size) {
      return Fail("download", "the dialog stopped after " + std::to_string(transfer.m_nDone) +
                                  " of " + std::to_string(size) + " bytes");
    }
    // The response is closed before its session.
    response.reset();
    session.Close();
  } catch (const CInternetException& error) {
    return Fail("download", error.text());
  }
  return 0;
}

}  // namespace bench
