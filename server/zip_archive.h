// ZipReader and ZipWriter: the little of libzip the service needs, with
// libzip's errors turned into what the service tells a client.
//
// Names are taken and given as raw bytes, exactly as stored, since the
// inner archives' passwords are derived from them. Each object owns its
// libzip handle and is used by one thread at a time.
#ifndef SENDWELL_SERVER_ZIP_ARCHIVE_H_
#define SENDWELL_SERVER_ZIP_ARCHIVE_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

struct zip;

namespace sendwell_server {

struct ZipEntryStat {
  std::string name;   // raw bytes
  uint64_t size = 0;  // as declared; reading checks it
  bool encrypted = false;
  bool is_folder = false;  // the name ends in '/'
  uint16_t compression_method = 0;
  uint16_t encryption_method = 0;
};

// How reading one entry ended.
enum class ZipReadResult {
  kOk,
  kWrongPassword,  // refused by the password check
  kDamaged,        // CRC, inflate or size error: what a wrong password
                   // that passed the check looks like on encrypted data
  kTooLarge,       // more than the caller's limit
  kSinkFailed,     // the caller's sink returned false
  kUnsupported,    // compression or encryption libzip cannot read
  kFailed,         // anything else (error() says what)
};

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens read-only with libzip's consistency checks. False with *error
  // when the file is not a readable archive.
  bool Open(const std::string& path, std::string* error);

  uint64_t entry_count() const;
  bool Stat(uint64_t index, ZipEntryStat* stat);

  // Streams entry `index` into `sink`, decrypted with `password` (nullptr:
  // none). Reads at most max_bytes; the entry must hold exactly its
  // declared size. Methods libzip cannot read are refused before libzip
  // opens the entry (libzip 1.7 leaks what it built for one).
  ZipReadResult Read(uint64_t index, const char* password, uint64_t max_bytes,
                     const std::function<bool(const char*, size_t)>& sink);

  const std::string& error() const { return error_; }

 private:
  zip* archive_ = nullptr;
  std::string error_;
};

// `name` as a zip reader will decode it from an entry written by
// ZipWriter: unchanged when it is UTF-8, else read as the DOS code page
// (names without the UTF-8 flag), converted to UTF-8. This is the name the
// control sees, so the one its passwords must be derived from.
std::string NameAsReadersDecodeIt(const std::string& name);

class ZipWriter {
 public:
  enum class Method { kStore, kDeflate };

  ZipWriter() = default;
  ~ZipWriter();  // discards an archive not closed
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts a new archive at `path`, replacing a file there on Close().
  bool Create(const std::string& path, std::string* error);
  // Adds the file at source_path under `name`, stored or deflated at
  // zlib's default level. The file is read on Close(), so it must stay
  // until then. password nullptr: not encrypted; else traditional PKWARE
  // encryption.
  bool AddFile(const std::string& name, const std::string& source_path, Method method,
               const char* password, time_t mtime, std::string* error);
  // Writes the archive; false with *error when it could not be written
  // whole (then nothing is left at the path).
  bool Close(std::string* error);

 private:
  zip* archive_ = nullptr;
};

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_ZIP_ARCHIVE_H_
