// The download scripts: where a requested document's archive lies, the
// archive itself, and the clean-up call that follows.
//
//   POST /ws/xfile.asp   acct=..&FileID=..&subacct=..&targetSubAcct=..
//       Prepares the two-level archive of the documents named by FileID
//       (one id, or several separated by commas, each at most once) in the
//       account, and answers one line, the path to fetch with backslashes:
//       "\Downloads\<Token>\<Name>.ZIP" CR LF. A request it cannot serve
//       gets a line "$<reason>" instead (status 200, as the control shows
//       the reason), the same for an id that does not exist and one of
//       another account. subacct and targetSubAcct do not narrow the
//       search: any document of the account may be fetched by its id.
//   GET  /downloads/<token>/<name>.zip, in any letter case
//       The archive, with its Content-Length.
//   POST /ws/cleanup.asp
//       Removes the archives served whole to the caller's address (see
//       download_area.h) and answers "Removed N prepared archives" CR LF.
//
// The GET route matches every path no earlier route took, so it must be
// registered last. Handlers run on the server's worker threads; `store`,
// `area` and `capture` must outlive the server.
#ifndef SENDWELL_SERVER_DOWNLOAD_SCRIPTS_H_
#define SENDWELL_SERVER_DOWNLOAD_SCRIPTS_H_

#include <httplib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/document_store.h"
#include "server/download_area.h"
#include "server/request_capture.h"

namespace sendwell_server {

constexpr char kLocateScriptPath[] = "/ws/xfile.asp";
constexpr char kCleanupScriptPath[] = "/ws/cleanup.asp";
// A form is a few hundred bytes; more is refused unread.
constexpr size_t kMaxFormBytes = 64 * 1024;
constexpr size_t kMaxIdsPerRequest = 1000;

// The ids of a FileID value ("12", "12,13", " 12 , 13 ,"), duplicates
// and empty pieces dropped; false with *bad set to the first piece that is
// not an id (the whole text when it names none).
bool ParseFileIds(const std::string& text, std::vector<int64_t>* ids, std::string* bad);

void RegisterDownloadScripts(httplib::Server& server, DocumentStore& store, DownloadArea& area,
                             RequestCapture& capture);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_DOWNLOAD_SCRIPTS_H_
