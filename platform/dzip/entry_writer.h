// Writes one file as a zip entry (local header, data, data descriptor) into
// an archive file at a given offset.
//
// The input is read once, with bounded buffers whatever the file's size:
// blocks of it are deflated on worker threads (see ParallelDeflater) while
// this thread reads ahead and encrypts and writes the output in order.
// Callbacks run on the caller's thread only. When deflating does not
// shrink the data, the entry is written again as stored (for a file over
// kStoreProbeBytes the first kStoreProbeBytes decide), so an entry is never
// larger than its file plus the encryption header. Encrypted entries carry
// a data descriptor and take their password check byte from the
// modification time; others get CRC and sizes patched into the local header.
// The caller owns both descriptors and the archive's consistency: on
// failure the bytes from `offset` on are undefined.
#ifndef SENDWELL_PLATFORM_DZIP_ENTRY_WRITER_H_
#define SENDWELL_PLATFORM_DZIP_ENTRY_WRITER_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/dzip/central_directory.h"
#include "platform/dzip/command_records.h"
#include "platform/dzip/progress_reporter.h"

namespace dzip {

inline constexpr uint64_t kStoreProbeBytes = 1u << 20;

struct EntrySource {
  int fd = -1;  // positioned at the start
  struct stat st {};
  std::string name;  // entry name
};

struct EntryOptions {
  int level = 9;         // 0 stores
  std::string password;  // empty: not encrypted
};

// Writes the entry at `offset` of `archive_fd`. On success fills `entry`
// for the central directory and sets `*end` past the entry's last byte.
// `minor` sees 0..100 as the input is read.
DzipResult WriteEntry(int archive_fd, uint64_t offset, const EntrySource& source,
                      const EntryOptions& options, ProgressReporter* minor, CentralEntry* entry,
                      uint64_t* end);

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_ENTRY_WRITER_H_
