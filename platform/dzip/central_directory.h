// The central directory and end records of an archive being appended to.
//
// ReadCentralDirectory takes what an append needs from an existing archive:
// where its central directory starts (the new entry is written there), the
// directory's records (written again after the new entry), the raw names of
// the entries, and every byte from the directory to the end of the file, so that a
// failed append can put the archive back as it was. The other functions
// encode the records an append writes. No state; callers own the file.
#ifndef SENDWELL_PLATFORM_DZIP_CENTRAL_DIRECTORY_H_
#define SENDWELL_PLATFORM_DZIP_CENTRAL_DIRECTORY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dzip/command_records.h"

namespace dzip {

struct CentralDirectory {
  uint64_t offset = 0;  // of the first central record
  uint64_t size = 0;    // of all central records
  uint64_t entry_count = 0;
  std::string tail;                // the file from `offset` to its end; records first
  std::string comment;             // the archive comment
  std::vector<std::string> names;  // raw, in directory order
};

// Reads the end of the `file_size`-byte archive open as `fd`. Refuses with
// kDzipArchiveCorrupt what is not one plain archive whose central directory
// ends where its end records start (split archives, data before the first
// entry, damaged records), and with kDzipArchiveTooLarge a directory over
// kDzipMaxCentralDirectoryBytes.
DzipResult ReadCentralDirectory(int fd, uint64_t file_size, CentralDirectory* out);

// One entry's central record, as the packer writes it.
struct CentralEntry {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc = 0;
  uint64_t compressed_size = 0;  // encryption header included
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  uint32_t external_attributes = 0;
  bool zip64_local_header = false;  // its local header carries zip64 sizes
};

std::string EncodeCentralHeader(const CentralEntry& entry);

// End of central directory, preceded by the zip64 end record and locator
// when the count, size or offset does not fit the classic record. The
// records are meant to start at `cd_offset + cd_size`.
std::string EncodeEndRecords(uint64_t entry_count, uint64_t cd_offset, uint64_t cd_size,
                             const std::string& comment);

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_CENTRAL_DIRECTORY_H_
