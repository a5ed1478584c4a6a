// An archive opened read-only through libzip, with open failures mapped to
// result codes. libzip turns a NUL inside a stored name into a space; the
// raw names are read beside it so that such a name can still be told apart.
// Owns the libzip handle; one thread at a time.
#ifndef SENDWELL_PLATFORM_DZIP_READ_ONLY_ARCHIVE_H_
#define SENDWELL_PLATFORM_DZIP_READ_ONLY_ARCHIVE_H_

#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dzip/command_records.h"

namespace dzip {

class ReadOnlyArchive {
 public:
  ReadOnlyArchive() = default;
  ~ReadOnlyArchive();
  ReadOnlyArchive(const ReadOnlyArchive&) = delete;
  ReadOnlyArchive& operator=(const ReadOnlyArchive&) = delete;

  // kDzipCannotOpenArchive when the file cannot be opened,
  // kDzipArchiveCorrupt when it is not a readable zip archive.
  DzipResult Open(const std::string& path);

  zip_t* get() const { return archive_; }
  uint64_t entry_count() const;

  // Sets *name to the entry's name as libzip gives it (names in the old
  // DOS code page converted to UTF-8). Returns false when the stored name
  // holds a NUL (or when the name cannot be read), so *name is not the
  // name stored.
  bool EntryName(uint64_t index, std::string* name) const;

 private:
  zip_t* archive_ = nullptr;
  // Raw stored names in directory order; empty when the directory could not
  // be read beside libzip (then libzip's names are all there is).
  std::vector<std::string> raw_names_;
};

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_READ_ONLY_ARCHIVE_H_
