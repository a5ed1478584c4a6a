// The listing operation behind dunzipS: fills an EntryInfoBlock for one
// entry of an archive, read through libzip.
#ifndef SENDWELL_PLATFORM_DZIP_ENTRY_INFO_H_
#define SENDWELL_PLATFORM_DZIP_ENTRY_INFO_H_

#include <cstdint>
#include <string>

#include "platform/dzip/command_records.h"

namespace dzip {

// On success *block describes entry `index` (from 0). On failure the block
// is left as it was: kDzipNoSuchEntry for an index outside the archive,
// kDzipNameTooLong for a name that does not fit with its NUL,
// kDzipArchiveCorrupt for a name holding a NUL, or an open failure.
DzipResult GetEntryInfo(const std::string& archive_path, int64_t index, EntryInfoBlock* block);

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_ENTRY_INFO_H_
