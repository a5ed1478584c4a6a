/*
 * Serves the upload script. A pre-routing handler moves each upload request's Content-Type to a
 * hidden header name, so httplib hands the body over as plain content; the streaming handler feeds
 * it to MultipartReader and writes only the first file part into a scratch file. Once the whole
 * body has been read, failures are checked in a fixed order, then UnpackUpload and
 * DocumentStore::Add run and one text line answers. Each request is also offered to RequestCapture
 * with its headers restored as the client sent them.
 */
#include "server/upload_script.h"

#include <strings.h>

#include <optional>
#include <string>

#include "server/multipart_reader.h"
#include "server/scratch_file.h"
#include "server/upload_unpacker.h"

namespace sendwell_server {

namespace {

// Where the pre-routing handler puts the upload's Content-Type.
constexpr char kHiddenContentType[] = "Sendwell-Upload-Content-Type";

// Every answer is a single CRLF-terminated text/plain line.
void Answer(httplib::Response& res, int status, const std::string& line) {
  res.status = status;
  res.set_content(line + "\r\n", "text/plain");
}

void Refuse(httplib::Response& res, int status, const std::string& reason) {
  Answer(res, status, "Upload refused: " + reason);
}

// kUnreadable, and any kind not listed, falls through to 400.
int StatusOf(UploadProblem::Kind kind) {
  switch (kind) {
    case UploadProblem::kTooLarge:
      return 413;
    case UploadProblem::kServerFault:
      return 500;
    case UploadProblem::kUnreadable:
      break;
  }
  return 400;
}

// The headers as the client sent them.
httplib::Headers SentHeaders(const httplib::Request& req) {
  httplib::Headers headers;
  for (const auto& [name, value] : req.headers) {
    // Matched without case, so the hidden name is restored however httplib stored its case.
    headers.emplace(strcasecmp(name.c_str(), kHiddenContentType) == 0 ? "Content-Type" : name,
                    value);
  }
  return headers;
}

void StoreUpload(const std::string& archive_path, DocumentStore& store, uint64_t max_unpacked_bytes,
                 httplib::Response& res) {
  UnpackedUpload upload;
  UploadProblem problem;
  // documents holds pointers to the ScratchFiles inside upload.documents, so upload must stay
  // unchanged until Add returns.
  if (!UnpackUpload(archive_path, store.scratch_dir(), max_unpacked_bytes, &upload, &problem)) {
    return Refuse(res, StatusOf(problem.kind), problem.reason);
  }
  const UploadCommand& command = upload.command;
  Filing filing{command.account, command.sub_account, command.target_sub_account, command.folder_id,
                command.doc_type};
  std::vector<NewDocument> documents;
  for (UnpackedDocument& d : upload.documents) {
    documents.push_back({d.name, d.size, d.sha256, &d.file});
  }
  std::vector<int64_t> ids;
  std::string error;
  if (!store.Add(filing, documents, time(nullptr), &ids, &error)) {
    return Refuse(res, 500, error);
  }
  std::string list;
  // Ids 7 and 9 give "Stored 2 documents: file ids 7,9"; an empty id list gives "Stored 0
  // documents.".
  for (int64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  Answer(res, 200,
         "Stored " + std::to_string(ids.size()) + (ids.size() == 1 ? " document" : " documents") +
             (ids.empty() ? "." : ": file ids " + list));
}

void HandleUpload(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& content_reader, DocumentStore& store,
                  RequestCapture& capture, uint64_t max_unpacked_bytes) {
  // Capture starts before the body is read so that it can record every byte; a null result means
  // no bytes are appended.
  std::unique_ptr<RequestCapture::Capture> captured = capture.Begin(req, SentHeaders(req));
  // Without a boundary the reader gets an empty one but is never fed, because readable starts
  // false.
  std::optional<std::string> boundary = MultipartBoundary(req.get_header_value(kHiddenContentType));
  std::string error;
  ScratchFile archive;
  bool have_scratch = archive.Create(store.scratch_dir(), "upload-", &error);
  bool have_file = false;
  bool write_failed = false;
  MultipartReader reader(
      boundary.value_or(""), [&](const PartHeaders& part) -> MultipartReader::PartSink {
        // A part counts as the file when its field name is the control's field or it carries a
        // filename; only the first such part gets a sink that writes.
        bool is_file = strcasecmp(part.name.c_str(), kUploadFileField) == 0 || part.has_filename;
        if (have_file || !is_file) return {};
        have_file = true;
        return [&](const char* data, size_t n) {
          // A failed disk write is remembered so that the answer is 500, not a parse error.
          write_failed = !archive.Write(data, n);
          return !write_failed;
        };
      });
  bool readable = boundary.has_value() && have_scratch;
  // The whole body is read even when it is already refused: the client
  // reads the answer only after sending everything.
  bool received = content_reader([&](const char* data, size_t n) {
    if (captured) captured->Append(data, n);
    // Once Feed fails, the reader is no longer fed, but the callback still returns true so that
    // the rest of the body is drained.
    if (readable) readable = reader.Feed(data, n);
    return true;
  });
  // A false result means the body did not fully arrive; no answer is set.
  if (!received) return;
  // Server failures are tested before the client's body faults, so a missing scratch file answers
  // 500 even when the body is also malformed.
  if (!have_scratch) return Refuse(res, 500, error);
  if (!boundary) return Refuse(res, 400, "the body is not multipart/form-data with a boundary");
  if (write_failed) return Refuse(res, 500, "cannot keep the posted archive");
  if (!readable || !reader.Finish()) {
    return Refuse(res, 400, "the body cannot be read: " + reader.error());
  }
  if (!have_file) return Refuse(res, 400, "the body holds no file");
  // Closed before its path is reopened for unpacking.
  archive.Close();
  StoreUpload(archive.path(), store, max_unpacked_bytes, res);
}

}  // namespace

void RegisterUploadScript(httplib::Server& server, DocumentStore& store, RequestCapture& capture,
                          uint64_t max_unpacked_bytes) {
  // Runs before routing for every request and always returns Unhandled, so routing goes on; only
  // the upload path is changed. A client header that already uses the hidden name is erased first,
  // so it cannot pose as the Content-Type. The value is copied before the erase invalidates the
  // iterator.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    if (req.path == kUploadScriptPath) {
      // httplib's own Request, not a const object: the handler only sees it
      // through a const reference.
      auto& headers = const_cast<httplib::Headers&>(req.headers);
      headers.erase(kHiddenContentType);
      auto it = headers.find("Content-Type");
      if (it != headers.end()) {
        std::string value = it->second;
        headers.erase(it);
        headers.emplace(kHiddenContentType, value);
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Post(kUploadScriptPath, [&store, &capture, max_unpacked_bytes](
                                     const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& content_reader) {
    HandleUpload(req, res, content_reader, store, capture, max_unpacked_bytes);
  });
  // A POST without a body never reaches a content reader.
  server.Post(kUploadScriptPath, [&capture](const httplib::Request& req, httplib::Response& res) {
    // The capture is begun only to record the request and headers; its result is dropped at once.
    capture.Begin(req, SentHeaders(req));
    Refuse(res, 400, "the body is empty");
  });
}

}  // namespace sendwell_server
