/*
 * Wraps libzip for reading and writing archives. ZipReader opens an archive read-only with
 * consistency checks, describes entries by index using their raw name bytes, and streams one entry
 * into a caller's sink in 64 KiB pieces. While streaming it holds the entry to its declared size
 * and maps libzip's error codes onto ZipReadResult. ZipWriter creates a fresh archive, adds files
 * by path with a chosen compression, optional traditional PKWARE encryption and an mtime, and
 * writes it all on Close. NameAsReadersDecodeIt passes a name through a throwaway in-memory
 * archive to learn how libzip decodes it.
 */
#include "server/zip_archive.h"

#include <zip.h>

#include <vector>

namespace sendwell_server {

namespace {

// Size of the one buffer each Read call allocates and reuses for every piece.
constexpr size_t kReadPiece = 64 * 1024;

// Codes not listed here, such as read or memory errors, fall to kFailed; the caller then finds
// libzip's text in error().
ZipReadResult Classify(int code) {
  switch (code) {
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
      return ZipReadResult::kWrongPassword;
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPRESSED_DATA:
      return ZipReadResult::kDamaged;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
      return ZipReadResult::kUnsupported;
    default:
      return ZipReadResult::kFailed;
  }
}

// The text of a zip_open error code.
std::string OpenErrorText(int code) {
  // zip_open reports failure only as an int code, with no archive to ask, so a zip_error_t is
  // built from that code to get its text and is finished afterwards.
  zip_error_t why;
  zip_error_init_with_code(&why, code);
  std::string text = zip_error_strerror(&why);
  zip_error_fini(&why);
  return text;
}

}  // namespace

ZipReader::~ZipReader() {
  if (archive_ != nullptr) zip_discard(archive_);
}

bool ZipReader::Open(const std::string& path, std::string* error) {
  int code = 0;
  // ZIP_CHECKCONS makes libzip check the archive's structure while opening, so damage is refused
  // here rather than midway through reading.
  archive_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive_ == nullptr) {
    *error = OpenErrorText(code);
    return false;
  }
  return true;
}

uint64_t ZipReader::entry_count() const {
  // zip_get_num_entries gives -1 on error; that case and a reader never opened both count as 0
  // entries.
  zip_int64_t n = archive_ != nullptr ? zip_get_num_entries(archive_, 0) : 0;
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

bool ZipReader::Stat(uint64_t index, ZipEntryStat* stat) {
  zip_stat_t st;
  zip_stat_init(&st);
  // ZIP_FL_ENC_RAW returns the name bytes as stored, with no code-page conversion, so passwords
  // derived from them match what the writer used.
  const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
  // A size libzip does not report counts as failure, because Read's limit and length checks both
  // rely on it.
  if (name == nullptr || zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &st) != 0 ||
      (st.valid & ZIP_STAT_SIZE) == 0) {
    error_ = zip_strerror(archive_);
    return false;
  }
  stat->name = name;
  stat->size = st.size;
  stat->encrypted =
      (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
  // For example, "sub/" is a folder and "sub/a.txt" is not.
  stat->is_folder = !stat->name.empty() && stat->name.back() == '/';
  stat->compression_method = static_cast<uint16_t>(st.comp_method);
  stat->encryption_method = st.encryption_method;
  return true;
}

ZipReadResult ZipReader::Read(uint64_t index, const char* password, uint64_t max_bytes,
                              const std::function<bool(const char*, size_t)>& sink) {
  ZipEntryStat stat;
  if (!Stat(index, &stat)) return ZipReadResult::kFailed;
  // The limit is checked against the declared size before anything is decompressed, and the loop
  // below stops past the declared size, so no more than max_bytes ever reach the sink. For
  // example, declared 1001 with max 1000 returns kTooLarge without reading anything.
  if (stat.size > max_bytes) return ZipReadResult::kTooLarge;
  if (!zip_compression_method_supported(stat.compression_method, 0) ||
      (stat.encrypted && !zip_encryption_method_supported(stat.encryption_method, 0))) {
    error_ = "compression or encryption method " + std::to_string(stat.compression_method) + "/" +
             std::to_string(stat.encryption_method) + " is not supported";
    return ZipReadResult::kUnsupported;
  }
  // An encrypted entry with no password is reported as a wrong password without being opened.
  if (stat.encrypted && password == nullptr) return ZipReadResult::kWrongPassword;
  zip_file_t* file = password != nullptr ? zip_fopen_index_encrypted(archive_, index, 0, password)
                                         : zip_fopen_index(archive_, index, 0);
  if (file == nullptr) {
    error_ = zip_strerror(archive_);
    // Opening failures, including a refused password, are classified from the archive's own error.
    return Classify(zip_error_code_zip(zip_get_error(archive_)));
  }
  std::vector<char> piece(kReadPiece);
  uint64_t total = 0;
  ZipReadResult result = ZipReadResult::kOk;
  while (true) {
    // A negative count is an error and zero is the end of the entry.
    zip_int64_t n = zip_fread(file, piece.data(), piece.size());
    if (n < 0) {
      error_ = zip_file_strerror(file);
      result = Classify(zip_error_code_zip(zip_file_get_error(file)));
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // More than declared is damage; the limit was checked against the
    // declaration above.
    if (total > stat.size) {
      error_ = "the entry holds more than its declared size";
      result = ZipReadResult::kDamaged;
      break;
    }
    // A false from the sink stops reading at once.
    if (!sink(piece.data(), static_cast<size_t>(n))) {
      result = ZipReadResult::kSinkFailed;
      break;
    }
  }
  // The file is closed on every path once it has been opened.
  zip_fclose(file);
  // Checked only after a clean end: declared 10 with 7 bytes read before the end gives kDamaged.
  if (result == ZipReadResult::kOk && total != stat.size) {
    error_ = "the entry holds less than its declared size";
    result = ZipReadResult::kDamaged;
  }
  return result;
}

ZipWriter::~ZipWriter() {
  if (archive_ != nullptr) zip_discard(archive_);
}

bool ZipWriter::Create(const std::string& path, std::string* error) {
  int code = 0;
  // ZIP_TRUNCATE starts empty even when a file exists at path; libzip writes nothing until
  // zip_close.
  archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive_ == nullptr) {
    *error = "cannot create " + path + ": " + OpenErrorText(code);
    return false;
  }
  return true;
}

std::string NameAsReadersDecodeIt(const std::string& name) {
  // libzip's own decoding, the one the control reads with: an entry added
  // to an archive in memory, its name asked back.
  std::string decoded = name;
  zip_error_t error;
  // On any failure below, decoded keeps the name as given.
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = memory != nullptr ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
  // zip_open_from_source owns the source only when it succeeds, so the source is freed here only
  // when opening failed.
  if (archive == nullptr && memory != nullptr) zip_source_free(memory);
  if (archive != nullptr) {
    zip_source_t* empty = zip_source_buffer(archive, nullptr, 0, 0);
    zip_int64_t index =
        empty != nullptr ? zip_file_add(archive, name.c_str(), empty, ZIP_FL_ENC_GUESS) : -1;
    if (index < 0 && empty != nullptr) zip_source_free(empty);
    const char* read =
        index >= 0 ? zip_get_name(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS)
                   : nullptr;
    if (read != nullptr) decoded = read;
    // Discarding drops the in-memory archive without writing it anywhere.
    zip_discard(archive);
  }
  zip_error_fini(&error);
  return decoded;
}

bool ZipWriter::AddFile(const std::string& name, const std::string& source_path, Method method,
                        const char* password, time_t mtime, std::string* error) {
  // Length -1 takes the file from offset 0 to its end; the data is read when the archive is
  // closed.
  zip_source_t* source = zip_source_file(archive_, source_path.c_str(), 0, -1);
  zip_int64_t index =
      source != nullptr ? zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
  if (index < 0) {
    // On success the archive owns the source, so it is freed only when adding failed.
    if (source != nullptr) zip_source_free(source);
    *error = "cannot add " + name + ": " + zip_strerror(archive_);
    return false;
  }
  zip_uint64_t i = static_cast<zip_uint64_t>(index);
  // The && chain stops at the first step that fails, so error reports that step. Encryption is set
  // only when a password is given.
  bool ok = zip_set_file_compression(
                archive_, i, method == Method::kStore ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0 &&
            (password == nullptr ||
             zip_file_set_encryption(archive_, i, ZIP_EM_TRAD_PKWARE, password) == 0) &&
            zip_file_set_mtime(archive_, i, mtime, 0) == 0;
  if (!ok) *error = "cannot add " + name + ": " + zip_strerror(archive_);
  return ok;
}

bool ZipWriter::Close(std::string* error) {
  // zip_close frees the handle on success but keeps it on failure, so it is discarded here.
  // archive_ is cleared on both paths so the destructor never touches a freed handle.
  if (zip_close(archive_) != 0) {
    *error = std::string("cannot write the archive: ") + zip_strerror(archive_);
    zip_discard(archive_);
    archive_ = nullptr;
    return false;
  }
  archive_ = nullptr;
  return true;
}

}  // namespace sendwell_server
