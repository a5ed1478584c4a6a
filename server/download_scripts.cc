/*
 * Wires the download routes into the HTTP server. A locate POST checks the form, looks the
 * documents up and prepares their archive. A clean-up POST removes what the caller's address
 * received whole. A catch-all GET streams a prepared archive through a Lease. Every POST goes
 * through PostWithSmallBody, which also hands the request to the capture. Serve ties the lease to
 * the response's content provider, so each piece written reports its bytes and the lease lives as
 * long as the provider.
 */
#include "server/download_scripts.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "server/form_decoder.h"

namespace sendwell_server {

namespace {

// Most bytes read per provider call; a longer requested length is served over several calls.
constexpr size_t kServePiece = 64 * 1024;

void Line(httplib::Response& res, const std::string& text) {
  // Each answer is one CR LF line of plain text set as the whole body.
  res.set_content(text + "\r\n", "text/plain");
}

// A "$" line: what the control shows the user under "Error Occurred".
void Report(httplib::Response& res, const std::string& reason) { Line(res, "$" + reason); }

// Registers `handler` for POSTs to `path` with or without a body; the body
// is read up to kMaxFormBytes (*too_long set beyond that).
using FormHandler = std::function<void(const httplib::Request&, httplib::Response&,
                                       const std::string& body, bool too_long)>;

void PostWithSmallBody(httplib::Server& server, const char* path, RequestCapture& capture,
                       FormHandler handler) {
  server.Post(path, [&capture, handler](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& content_reader) {
    std::unique_ptr<RequestCapture::Capture> captured = capture.Begin(req, req.headers);
    std::string body;
    bool too_long = false;
    bool received = content_reader([&](const char* data, size_t n) {
      if (captured) captured->Append(data, n);
      // The body is still read and captured past the limit; only body stops growing. With 60 KiB
      // held, a further 8 KiB chunk sets too_long, and too_long then stays set for every later
      // chunk.
      if (body.size() + n > kMaxFormBytes) too_long = true;
      if (!too_long) body.append(data, n);
      return true;
    });
    // When reading fails, the handler is not run.
    if (received) handler(req, res, body, too_long);
  });
  server.Post(path, [&capture, handler](const httplib::Request& req, httplib::Response& res) {
    capture.Begin(req, req.headers);
    handler(req, res, "", false);
  });
}

void Locate(DocumentStore& store, DownloadArea& area, const std::string& body, bool too_long,
            httplib::Response& res) {
  // Checks run in order: length, account, FileID presence, id syntax, id count, then existence.
  // Each failure answers with one "$" line.
  if (too_long) return Report(res, "The request is too long.");
  FormFields form = DecodeForm(body);
  std::string account = FormValue(form, "acct").value_or("");
  std::string file_id = FormValue(form, "FileID").value_or("");
  if (account.empty()) return Report(res, "No account was given.");
  std::vector<int64_t> ids;
  std::string bad;
  if (file_id.empty()) return Report(res, "No file was asked for.");
  if (!ParseFileIds(file_id, &ids, &bad)) return Report(res, "'" + bad + "' is not a file id.");
  // Counted after duplicates were dropped, so a repeated id counts once.
  if (ids.size() > kMaxIdsPerRequest) return Report(res, "Too many files were asked for.");
  std::vector<StoredDocument> documents;
  int64_t missing = 0;
  // Another account's document is reported like one that does not exist.
  if (!store.Find(account, ids, &documents, &missing)) {
    return Report(res, "File " + std::to_string(missing) + " was not found.");
  }
  std::vector<DownloadItem> items;
  for (const StoredDocument& d : documents) items.push_back({d.name, d.path, d.stored_at});
  std::string path;
  std::string error;
  if (!area.Prepare(items, &path, &error)) {
    // Only a failed Prepare also changes the status.
    res.status = 500;
    return Report(res, "The file could not be prepared.");
  }
  Line(res, path);
}

void Serve(DownloadArea& area, const httplib::Request& req, httplib::Response& res) {
  // The raw request path goes to Fetch, so any GET path that is not a prepared archive gets 404.
  std::shared_ptr<DownloadArea::Lease> lease = area.Fetch(req.path, req.remote_addr);
  if (!lease) {
    res.status = 404;
    return Line(res, "Not found");
  }
  // A zero-byte archive is answered directly. Its lease is dropped on return and counts as whole.
  if (lease->size() == 0) {
    res.set_content("", "application/zip");
    return;
  }
  res.set_content_provider(lease->size(), "application/zip",
                           [lease](size_t offset, size_t length, httplib::DataSink& sink) {
                             std::vector<char> piece(std::min(length, kServePiece));
                             ssize_t n = pread(lease->fd(), piece.data(), piece.size(),
                                               static_cast<off_t>(offset));
                             // A read error or end of file ends the response early; the lease then
                             // never reaches its size and is reported not whole.
                             if (n <= 0) return false;
                             if (!sink.write(piece.data(), static_cast<size_t>(n))) return false;
                             // Reported only after the sink accepted the bytes.
                             lease->Delivered(offset, static_cast<uint64_t>(n));
                             return true;
                           });
}

}  // namespace

// Splits on commas, trims blanks around each piece, skips empty pieces, and keeps each id once in
// first-seen order, so " 12 , 13 ,12" gives 12 and 13. Eighteen digits stay below the int64_t
// maximum, so stoll cannot overflow. On failure *ids is left untouched.
bool ParseFileIds(const std::string& text, std::vector<int64_t>* ids, std::string* bad) {
  std::vector<int64_t> parsed;
  size_t start = 0;
  // The "<=" gives empty text a final empty pass; start reaches size + 1 after the last piece.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string piece = text.substr(start, comma - start);
    size_t first = piece.find_first_not_of(' ');
    size_t last = piece.find_last_not_of(' ');
    piece = first == std::string::npos ? "" : piece.substr(first, last - first + 1);
    start = comma + 1;
    if (piece.empty()) continue;
    if (piece.size() > 18 || piece.find_first_not_of("0123456789") != std::string::npos) {
      *bad = piece;
      return false;
    }
    int64_t id = std::stoll(piece);
    if (std::find(parsed.begin(), parsed.end(), id) == parsed.end()) parsed.push_back(id);
  }
  // Text with no id at all, such as "," or " ", fails with the whole text as *bad.
  if (parsed.empty()) {
    *bad = text;
    return false;
  }
  *ids = parsed;
  return true;
}

void RegisterDownloadScripts(httplib::Server& server, DocumentStore& store, DownloadArea& area,
                             RequestCapture& capture) {
  PostWithSmallBody(
      server, kLocateScriptPath, capture,
      [&store, &area](const httplib::Request&, httplib::Response& res, const std::string& body,
                      bool too_long) { Locate(store, area, body, too_long, res); });
  PostWithSmallBody(
      server, kCleanupScriptPath, capture,
      [&area](const httplib::Request& req, httplib::Response& res, const std::string&, bool) {
        // Callers are told apart only by remote address.
        int removed = area.CleanUp(req.remote_addr);
        // One removal gives "Removed 1 prepared archive"; 0 or 2 add "s".
        Line(res, "Removed " + std::to_string(removed) + " prepared archive" +
                      (removed == 1 ? "" : "s"));
      });
  server.Get(R"(/.+)", [&area](const httplib::Request& req, httplib::Response& res) {
    Serve(area, req, res);
  });
}

}  // namespace sendwell_server
