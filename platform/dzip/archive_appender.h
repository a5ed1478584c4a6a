// Adds one file to an archive in place: the operation behind dzipS.
//
// The new entry is written where the archive's central directory stood,
// followed by the old directory's records, the new record and fresh end
// records, so an add costs the file's size plus the directory's, never a
// rewrite of the entries already held. The archive is locked (flock) for
// the add. On any failure the archive is put back byte for byte, or removed
// when this add created it; a process killed mid-add can leave it without
// its directory. Runs on the caller's thread; blocking I/O only.
#ifndef SENDWELL_PLATFORM_DZIP_ARCHIVE_APPENDER_H_
#define SENDWELL_PLATFORM_DZIP_ARCHIVE_APPENDER_H_

#include <string>

#include "platform/dzip/command_records.h"
#include "platform/dzip/entry_writer.h"
#include "platform/dzip/progress_reporter.h"

namespace dzip {

struct AddRequest {
  std::string archive_path;
  std::string input_path;
  EntryOptions options;
};

// `major` sees 0 and 100 for the file, `minor` 0..100 as it is read.
DzipResult AddFileToArchive(const AddRequest& request, ProgressReporter* major,
                            ProgressReporter* minor);

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_ARCHIVE_APPENDER_H_
