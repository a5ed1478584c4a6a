// Unpacking a downloaded archive and placing its documents.
//
// Each entry of the downloaded archive is an inner archive holding one
// document. Every entry is first extracted into a folder of this run's own
// in the workspace (removed when the run ends, with the inner archives of
// skipped entries); its document is unpacked into a hidden folder of the
// run's own in the destination (removed when the run ends) and then moved
// to the name settled with the user through COverwritePrompt. The user's
// own files are never lost: a file the user chose to replace is moved aside
// under a free hold name and deleted only once the new document is in
// place, and put back when placing fails; a file at the document's name
// stays where it is when the document takes another name. A folder is never
// moved, replaced or deleted: a document asked to replace one is not
// placed, which is a failure. Only bare file names from the archive are
// used to build paths, so nothing is written outside the workspace and the
// destination. Nothing is unpacked that would not fit the free space where
// it goes, or that is larger than MaxUnpackedBytes().
#ifndef SENDWELL_SRC_DOWNLOAD_UNPACKER_H_
#define SENDWELL_SRC_DOWNLOAD_UNPACKER_H_

#include <cstdint>
#include <string>

#include "platform/com/types.h"
#include "platform/ui/window.h"
#include "src/control/workspace_path.h"

// The most a download may unpack into one file, whatever free space there
// is: far above the largest document the service stores (4 GiB).
// SENDWELL_MAX_UNPACKED_BYTES overrides it.
constexpr uint64_t kDefaultMaxUnpackedBytes = 64ull << 30;
uint64_t MaxUnpackedBytes();

// The user's last answer in the overwrite prompt, for the module's life:
// 0 keep, 1 overwrite, 2 new name.
extern int32_t s_overwriteChoice;

struct UnpackRequest {
  std::string archive;      // the downloaded archive
  std::string destination;  // ends in '/'
  std::string workspace;    // ends in '/'
  BOOL viewMode = FALSE;    // first document into the workspace, no prompt, no message
  ui::Window* owner = nullptr;
};

enum class UnpackOutcome {
  kRetrieved,     // every entry placed or skipped (also: no entries)
  kFailed,        // an entry could not be unpacked or placed
  kNotAnArchive,  // the download cannot be read as an archive at all
};

// Shows its own messages: the success message (not in view mode), the
// failure to place a document, and a download that is no archive.
UnpackOutcome UnpackDownload(const UnpackRequest& request);

#endif  // SENDWELL_SRC_DOWNLOAD_UNPACKER_H_
