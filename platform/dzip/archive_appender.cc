#include "platform/dzip/archive_appender.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dzip/central_directory.h"
#include "platform/dzip/entry_name.h"
#include "platform/dzip/file_io.h"

namespace dzip {
namespace {

// Opens the archive for the add; *created tells whether this call made it.
int OpenArchive(const std::string& path, bool* created) {
  *created = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      *created = fd >= 0;
      return fd;
    }
  }
  return -1;
}

// Puts the archive back as it was before the add.
void Restore(int fd, const std::string& path, bool created, const CentralDirectory& old) {
  if (created) {
    unlink(path.c_str());
    return;
  }
  // Truncating first gives back the space the failed entry took, which the
  // rewrite may need on a full disk.
  if (ftruncate(fd, static_cast<off_t>(old.offset)) == 0) {
    WriteAt(fd, old.tail.data(), old.tail.size(), old.offset);
  }
}

}  // namespace

DzipResult AddFileToArchive(const AddRequest& request, ProgressReporter* major,
                            ProgressReporter* minor) {
  EntrySource source;
  source.name = BareFileName(request.input_path);
  if (source.name.empty()) return kDzipBadItemSpec;
  // Opened without waiting, so that a pipe with no writer (or a device) is
  // refused below instead of blocking the caller for ever.
  ScopedFd input(open(request.input_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (input.get() < 0 || fstat(input.get(), &source.st) != 0 || !S_ISREG(source.st.st_mode) ||
      fcntl(input.get(), F_SETFL, fcntl(input.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    return kDzipCannotReadInput;
  }
  source.fd = input.get();
  posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  bool created = false;
  ScopedFd archive(OpenArchive(request.archive_path, &created));
  struct stat archive_st;
  if (archive.get() < 0 || fstat(archive.get(), &archive_st) != 0) return kDzipCannotOpenArchive;
  if (archive_st.st_dev == source.st.st_dev && archive_st.st_ino == source.st.st_ino) {
    return kDzipBadItemSpec;
  }
  if (flock(archive.get(), LOCK_EX) != 0 || fstat(archive.get(), &archive_st) != 0) {
    if (created) unlink(request.archive_path.c_str());
    return kDzipCannotOpenArchive;
  }

  CentralDirectory old;
  if (archive_st.st_size > 0) {
    DzipResult r =
        ReadCentralDirectory(archive.get(), static_cast<uint64_t>(archive_st.st_size), &old);
    if (r != kDzipOk) return r;
    if (std::find(old.names.begin(), old.names.end(), source.name) != old.names.end()) {
      return kDzipEntryExists;
    }
  }

  auto fail = [&](DzipResult r) {
    Restore(archive.get(), request.archive_path, created, old);
    return r;
  };
  major->Begin(source.name);
  minor->Begin(source.name);
  if (!major->Report(0)) return fail(kDzipAborted);

  CentralEntry entry;
  uint64_t entry_end = 0;
  DzipResult r =
      WriteEntry(archive.get(), old.offset, source, request.options, minor, &entry, &entry_end);
  if (r != kDzipOk) return fail(r);

  std::string directory = old.tail.substr(0, old.size) + EncodeCentralHeader(entry);
  const uint64_t records_size = directory.size();
  directory += EncodeEndRecords(old.entry_count + 1, entry_end, records_size, old.comment);
  if (!WriteAt(archive.get(), directory.data(), directory.size(), entry_end) ||
      ftruncate(archive.get(), static_cast<off_t>(entry_end + directory.size())) != 0) {
    return fail(kDzipCannotWriteOutput);
  }
  if (!archive.Close()) {
    if (created) unlink(request.archive_path.c_str());
    return kDzipCannotWriteOutput;
  }
  major->Report(100);
  return kDzipOk;
}

}  // namespace dzip
