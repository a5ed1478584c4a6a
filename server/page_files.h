// The files of the customer's page (server/page/), as they were at build
// time: the server carries them in its binary and needs no folder to serve
// them from.
#ifndef SENDWELL_SERVER_PAGE_FILES_H_
#define SENDWELL_SERVER_PAGE_FILES_H_

#include <span>
#include <string_view>

namespace sendwell_server {

struct PageFile {
  std::string_view name;  // "index.html", "page.js", ...
  std::string_view content;
};

std::span<const PageFile> PageFiles();

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_PAGE_FILES_H_
