#include "server/customer_page.h"

#include <httplib.h>

#include <string>

#include "server/page_files.h"

namespace sendwell_server {

const char kCustomerPagePolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

namespace {

const char* ContentType(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

void RegisterCustomerPage(httplib::Server& server) {
  for (const PageFile& file : PageFiles()) {
    // Routes are patterns: a dot must match only itself.
    std::string path = "/";
    if (file.name != "index.html") {
      for (char c : file.name) path += c == '.' ? std::string("\\.") : std::string(1, c);
    }
    server.Get(path, [file](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy", kCustomerPagePolicy);
      res.set_header("X-Content-Type-Options", "nosniff");
      // The page changes with the server; a browser must not keep an old one.
      res.set_header("Cache-Control", "no-cache");
      res.set_content(file.content.data(), file.content.size(), ContentType(file.name));
    });
  }
}

}  // namespace sendwell_server
