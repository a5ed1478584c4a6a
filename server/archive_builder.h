// BuildDownloadArchive: the two-level archive a download fetches.
//
// The outer archive is plain and holds "0.z", "1.z", ... in the order
// given, each stored as it is; inner archive i holds one entry, document i
// under its stored name, deflated and encrypted (traditional PKWARE) with
// the password derived from that name: the layout the control packs for an
// upload, so it unpacks what it sends. Deflate runs at the default level,
// not the highest: the control waits for the reply line while the archive
// is built, and the highest level costs several times the time for a few
// per cent.
//
// Stateless; any thread. The inner archives are scratch files that are
// gone when the call returns; the outer archive is written whole to
// `out_path` or not at all.
#ifndef SENDWELL_SERVER_ARCHIVE_BUILDER_H_
#define SENDWELL_SERVER_ARCHIVE_BUILDER_H_

#include <ctime>
#include <string>
#include <vector>

namespace sendwell_server {

struct DownloadItem {
  std::string name;         // the entry name inside its inner archive
  std::string source_path;  // the document's bytes
  time_t mtime = 0;         // the entry's modification time
};

// False with *error when a document cannot be read or the archive written.
bool BuildDownloadArchive(const std::vector<DownloadItem>& items, const std::string& scratch_dir,
                          const std::string& out_path, std::string* error);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_ARCHIVE_BUILDER_H_
