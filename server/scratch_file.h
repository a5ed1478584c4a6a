// ScratchFile: a private file (0600) in a scratch folder that disappears
// again unless someone takes it over.
//
// Everything an upload or a download unpacks or builds starts as one, so
// a refused request, an exception or an early return leaves nothing
// behind. The destructor closes and removes the file; Release() hands the
// name over (after the caller renamed the file away, say) so the
// destructor leaves it alone. Movable, not copyable; one thread at a time.
#ifndef SENDWELL_SERVER_SCRATCH_FILE_H_
#define SENDWELL_SERVER_SCRATCH_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace sendwell_server {

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Makes a new empty file named prefix + six random characters in
  // `folder`, open for writing. False with *error when it cannot.
  bool Create(const std::string& folder, std::string_view prefix, std::string* error);

  // Appends all n bytes, or returns false (errno tells why).
  bool Write(const char* data, size_t n);
  // Flushes the content to the disk and closes the descriptor; the file
  // stays until destruction or Release().
  bool SyncAndClose();
  void Close();

  // The file is the caller's now (for instance renamed away).
  void Release();

  bool valid() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  void Discard();

  std::string path_;
  int fd_ = -1;
};

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_SCRATCH_FILE_H_
