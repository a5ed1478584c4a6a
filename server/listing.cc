#include "server/listing.h"

#include <httplib.h>

#include <cstdio>

namespace sendwell_server {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
size_t Utf8SequenceLength(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto continuation = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  unsigned char b = byte(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return continuation(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (b == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (b == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (b == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (b == 0xF4 && byte(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

const char kPageHead[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>sendwell-server</title>\n"
    "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
    "td,th{border:1px solid #bbb;padding:.2em .5em;text-align:left}"
    "td.n{text-align:right}code{font-size:85%}</style></head>\n<body>\n"
    "<h1>Stored documents</h1>\n";

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    size_t n = Utf8SequenceLength(text);
    if (n == 0) {
      out += kReplacement;
      n = 1;
    } else {
      out.append(text.data(), n);
    }
    text.remove_prefix(n);
  }
  return out;
}

std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : ValidUtf8(text)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  for (char c : ValidUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

std::string IsoTime(time_t time) {
  struct tm utc;
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string DocumentsJson(const std::string& account,
                          const std::vector<StoredDocument>& documents) {
  std::string json = "{\"account\":" + JsonQuoted(account) + ",\"documents\":[";
  for (size_t i = 0; i < documents.size(); ++i) {
    const StoredDocument& d = documents[i];
    if (i > 0) json += ",";
    json += "{\"file_id\":" + std::to_string(d.file_id) + ",\"name\":" + JsonQuoted(d.name) +
            ",\"size\":" + std::to_string(d.size) + ",\"sha256\":" + JsonQuoted(d.sha256) +
            ",\"sub_account\":" + JsonQuoted(d.filing.sub_account) +
            ",\"target_sub_account\":" + JsonQuoted(d.filing.target_sub_account) +
            ",\"folder\":" + JsonQuoted(d.filing.folder_id) +
            ",\"doc_type\":" + JsonQuoted(d.filing.doc_type) +
            ",\"time\":" + JsonQuoted(IsoTime(d.stored_at)) + "}";
  }
  return json + "]}\n";
}

std::string DocumentsPage(const std::vector<StoredDocument>& documents) {
  std::string page = kPageHead;
  page += "<p>" + std::to_string(documents.size()) + " document" +
          (documents.size() == 1 ? "" : "s") + ".</p>\n";
  std::string account;
  bool open = false;
  for (const StoredDocument& d : documents) {
    if (!open || d.filing.account != account) {
      if (open) page += "</table>\n";
      account = d.filing.account;
      open = true;
      page += "<h2>Account " + HtmlEscaped(account) +
              "</h2>\n<table>\n<tr><th>File id</th><th>Name</th><th>Size</th>"
              "<th>Sub-account</th><th>Target sub-account</th><th>Folder</th>"
              "<th>Document type</th><th>Stored</th><th>SHA-256</th></tr>\n";
    }
    page += "<tr><td class=\"n\">" + std::to_string(d.file_id) + "</td><td>" + HtmlEscaped(d.name) +
            "</td><td class=\"n\">" + std::to_string(d.size) + "</td><td>" +
            HtmlEscaped(d.filing.sub_account) + "</td><td>" +
            HtmlEscaped(d.filing.target_sub_account) + "</td><td>" +
            HtmlEscaped(d.filing.folder_id) + "</td><td>" + HtmlEscaped(d.filing.doc_type) +
            "</td><td>" + IsoTime(d.stored_at) + "</td><td><code>" + HtmlEscaped(d.sha256) +
            "</code></td></tr>\n";
  }
  if (open) page += "</table>\n";
  return page + "</body></html>\n";
}

void RegisterListing(httplib::Server& server, DocumentStore& store) {
  server.Get("/api/documents", [&store](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("acct")) {
      res.status = 400;
      res.set_content("acct=ACCOUNT is required\r\n", "text/plain");
      return;
    }
    std::string account = req.get_param_value("acct");
    res.set_content(DocumentsJson(account, store.List(account)), "application/json");
  });
  server.Get("/documents", [&store](const httplib::Request&, httplib::Response& res) {
    // The page needs nothing but its own inline style.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(DocumentsPage(store.List(std::nullopt)), "text/html; charset=utf-8");
  });
}

}  // namespace sendwell_server
