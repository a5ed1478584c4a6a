// The upload script, POST /ws/UploadScript1.asp: takes the control's
// multipart body, unpacks the posted archive and stores its documents.
//
// The body streams into a scratch file as it arrives (only the file
// part's content is kept), so an archive of any size is never in memory.
// Answers 200 with "Stored N documents: file ids A,B,..." once every
// document is stored; otherwise nothing is stored and the answer is a 4xx
// (5xx for the service's own failures) with a one-line reason. A client
// that goes away mid-body gets no answer and leaves nothing behind.
//
// httplib would parse any multipart body itself, and refuses the
// control's; so the script installs the server's pre-routing handler to
// hide the Content-Type of its requests from httplib. Nothing else may
// install one. Handlers run on the server's worker threads; `store` and
// `capture` must outlive the server.
#ifndef SENDWELL_SERVER_UPLOAD_SCRIPT_H_
#define SENDWELL_SERVER_UPLOAD_SCRIPT_H_

#include <httplib.h>

#include <cstdint>

#include "server/document_store.h"
#include "server/request_capture.h"

namespace sendwell_server {

constexpr char kUploadScriptPath[] = "/ws/UploadScript1.asp";
// The form field the control names its file part.
constexpr char kUploadFileField[] = "FILE1";

void RegisterUploadScript(httplib::Server& server, DocumentStore& store, RequestCapture& capture,
                          uint64_t max_unpacked_bytes);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_UPLOAD_SCRIPT_H_
