#include "platform/dzip/entry_extractor.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "platform/dzip/entry_name.h"
#include "platform/dzip/file_io.h"
#include "platform/dzip/read_only_archive.h"
#include "platform/shell/file_name.h"

namespace dzip {
namespace {

constexpr size_t kBufferSize = 256u << 10;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string JoinPath(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

DzipResult OpenFailure(int zip_error) {
  switch (zip_error) {
    case ZIP_ER_NOPASSWD:
      return kDzipPasswordRequired;
    case ZIP_ER_WRONGPASSWD:
      return kDzipWrongPassword;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
      return kDzipUnsupportedMethod;
    default:
      return kDzipArchiveCorrupt;
  }
}

// A failed read of entry data: the archive's own I/O, or the data itself.
DzipResult ReadFailure(int zip_error, bool decrypting) {
  if (zip_error == ZIP_ER_READ || zip_error == ZIP_ER_SEEK || zip_error == ZIP_ER_MEMORY) {
    return kDzipArchiveCorrupt;
  }
  return decrypting ? kDzipPasswordDataError : kDzipDataError;
}

// A new, empty file in the destination under a random name, created
// exclusively so that it never takes over an existing file or link.
int CreateTemporary(const std::string& folder, std::string* path) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    snprintf(suffix, sizeof(suffix), ".dzip-%08x%08x.tmp", random(), random());
    *path = JoinPath(folder, suffix);
    int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

class EntryExtraction {
 public:
  EntryExtraction(const ReadOnlyArchive& archive, const ExtractRequest& request,
                  ProgressReporter* minor)
      : archive_(archive), request_(request), minor_(minor) {}
  ~EntryExtraction() {
    if (!temporary_.empty()) unlink(temporary_.c_str());
  }

  DzipResult Run(uint64_t index, const std::string& name);

 private:
  DzipResult Copy(zip_file_t* file, int out_fd, const zip_stat_t& st, bool decrypting);

  const ReadOnlyArchive& archive_;
  const ExtractRequest& request_;
  ProgressReporter* const minor_;
  std::string temporary_;  // removed unless renamed into place
};

DzipResult EntryExtraction::Run(uint64_t index, const std::string& name) {
  const std::string target = JoinPath(request_.destination, name);
  struct stat existing;
  if (lstat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return kDzipDestinationIsFolder;
  }
  zip_stat_t st;
  if (zip_stat_index(archive_.get(), index, 0, &st) != 0) return kDzipArchiveCorrupt;
  const bool encrypted =
      (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
  if (encrypted && request_.password.empty()) return kDzipPasswordRequired;
  // Refused here rather than by zip_fopen: libzip 1.7 leaks the stream it
  // built when it meets a method it cannot read.
  if (((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) ||
      (encrypted && !zip_encryption_method_supported(st.encryption_method, 0))) {
    return kDzipUnsupportedMethod;
  }

  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index_encrypted(
      archive_.get(), index, 0, encrypted ? request_.password.c_str() : nullptr));
  if (!file) return OpenFailure(zip_error_code_zip(zip_get_error(archive_.get())));

  ScopedFd out(CreateTemporary(request_.destination, &temporary_));
  if (out.get() < 0) {
    temporary_.clear();
    return kDzipCannotWriteOutput;
  }
  if (DzipResult r = Copy(file.get(), out.get(), st, encrypted); r != kDzipOk) return r;
  if (st.valid & ZIP_STAT_MTIME) {
    const struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
    futimens(out.get(), times);
  }
  if (!out.Close()) return kDzipCannotWriteOutput;
  if (rename(temporary_.c_str(), target.c_str()) != 0) {
    return errno == EISDIR ? kDzipDestinationIsFolder : kDzipCannotWriteOutput;
  }
  temporary_.clear();
  return minor_->Report(100) ? kDzipOk : kDzipAborted;
}

DzipResult EntryExtraction::Copy(zip_file_t* file, int out_fd, const zip_stat_t& st,
                                 bool decrypting) {
  const uint64_t expected = st.valid & ZIP_STAT_SIZE ? st.size : 0;
  std::vector<unsigned char> buf(kBufferSize);
  uint32_t crc = static_cast<uint32_t>(crc32_z(0, nullptr, 0));
  uint64_t done = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buf.data(), buf.size());
    if (n < 0) return ReadFailure(zip_error_code_zip(zip_file_get_error(file)), decrypting);
    if (n == 0) break;
    const auto got = static_cast<size_t>(n);
    // Never more than the entry declares: a small archive that inflates
    // without end must not fill the disk before its CRC is checked.
    if ((st.valid & ZIP_STAT_SIZE) && done + got > st.size) {
      return decrypting ? kDzipPasswordDataError : kDzipDataError;
    }
    crc = static_cast<uint32_t>(crc32_z(crc, buf.data(), got));
    if (!WriteAt(out_fd, buf.data(), got, done)) return kDzipCannotWriteOutput;
    done += got;
    if (!minor_->ReportBytes(done, expected)) return kDzipAborted;
  }
  // libzip checks these too; checking here keeps the rule independent of
  // how the library layers its sources.
  if (((st.valid & ZIP_STAT_SIZE) && done != st.size) ||
      ((st.valid & ZIP_STAT_CRC) && crc != st.crc)) {
    return decrypting ? kDzipPasswordDataError : kDzipDataError;
  }
  return kDzipOk;
}

}  // namespace

DzipResult ExtractMatching(const ExtractRequest& request, ProgressReporter* major,
                           ProgressReporter* minor) {
  struct stat folder;
  if (stat(request.destination.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    return kDzipCannotWriteOutput;
  }
  ReadOnlyArchive archive;
  if (DzipResult r = archive.Open(request.archive_path); r != kDzipOk) return r;

  std::vector<uint64_t> matches;
  const uint64_t count = archive.entry_count();
  for (uint64_t i = 0; i < count; ++i) {
    std::string name;
    const bool whole = archive.EntryName(i, &name);
    if (name != request.entry_name) continue;
    if (!whole || !IsBareFileName(name)) return kDzipUnsafeEntryName;
    matches.push_back(i);
  }
  if (matches.empty()) return kDzipNoSuchEntry;

  major->Begin(request.entry_name);
  for (size_t k = 0; k < matches.size(); ++k) {
    if (!major->Report(static_cast<int>(k * 100 / matches.size()))) return kDzipAborted;
    minor->Begin(request.entry_name);
    if (!minor->Report(0)) return kDzipAborted;
    EntryExtraction extraction(archive, request, minor);
    if (DzipResult r = extraction.Run(matches[k], request.entry_name); r != kDzipOk) return r;
  }
  major->Report(100);
  return kDzipOk;
}

}  // namespace dzip
