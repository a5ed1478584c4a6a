// What the service lists of its stored documents: JSON for one account
// (GET /api/documents?acct=...) and a small HTML page for all (GET
// /documents).
//
// Stored values are bytes as the uploads sent them; both renderings show
// invalid UTF-8 as U+FFFD and escape everything else they hold, so a
// document name can never become markup or break the JSON. Pure
// functions, any thread.
#ifndef SENDWELL_SERVER_LISTING_H_
#define SENDWELL_SERVER_LISTING_H_

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "server/document_store.h"

namespace httplib {
class Server;
}

namespace sendwell_server {

// {"account":"A","documents":[{"file_id":1,"name":"...","size":3,
//  "sha256":"...","sub_account":"...","target_sub_account":"...",
//  "folder":"...","doc_type":"...","time":"2024-05-01T12:00:00Z"}, ...]}
std::string DocumentsJson(const std::string& account, const std::vector<StoredDocument>& documents);

// A page with one table row per document, grouped by account.
std::string DocumentsPage(const std::vector<StoredDocument>& documents);

// A JSON string literal, quotes included.
std::string JsonQuoted(std::string_view text);
// Text for HTML content or a quoted attribute.
std::string HtmlEscaped(std::string_view text);
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
// "YYYY-MM-DDTHH:MM:SSZ"
std::string IsoTime(time_t time);

// Adds GET /api/documents and GET /documents over `store`, which must outlive the
// server.
void RegisterListing(httplib::Server& server, DocumentStore& store);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_LISTING_H_
