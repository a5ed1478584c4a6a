/*
 * Opens the archive with libzip and, separately, reads its central directory to keep the raw
 * stored names that EntryName checks for NULs.
 */
#include "platform/dzip/read_only_archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/dzip/central_directory.h"
#include "platform/dzip/file_io.h"

namespace dzip {

ReadOnlyArchive::~ReadOnlyArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

DzipResult ReadOnlyArchive::Open(const std::string& path) {
  int error = 0;
  archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive_ == nullptr) {
    return error == ZIP_ER_NOENT || error == ZIP_ER_OPEN ? kDzipCannotOpenArchive
                                                         : kDzipArchiveCorrupt;
  }
  ScopedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  CentralDirectory directory;
  // The raw names are kept only when every step succeeds and their count matches libzip's, so
  // raw_names_[i] is the same entry as libzip's index i. Otherwise Open still succeeds with
  // libzip's names alone.
  if (fd.get() >= 0 && fstat(fd.get(), &st) == 0 && st.st_size > 0 &&
      ReadCentralDirectory(fd.get(), static_cast<uint64_t>(st.st_size), &directory) == kDzipOk &&
      directory.names.size() == entry_count()) {
    raw_names_ = std::move(directory.names);
  }
  return kDzipOk;
}

uint64_t ReadOnlyArchive::entry_count() const {
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  // A negative count from libzip is treated as no entries.
  return n < 0 ? 0 : static_cast<uint64_t>(n);
}

bool ReadOnlyArchive::EntryName(uint64_t index, std::string* name) const {
  const char* guessed = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
  if (guessed == nullptr) return false;
  *name = guessed;
  return raw_names_.empty() || raw_names_[index].find('\0') == std::string::npos;
}

}  // namespace dzip
