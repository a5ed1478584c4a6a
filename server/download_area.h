// DownloadArea: the archives prepared for downloads, their paths, and who
// has fetched them.
//
//   DATA/downloads/<Token>/<Name>.ZIP
//
// A prepared archive is offered under "\Downloads\<Token>\<Name>.ZIP";
// the client asks for it by that path with slashes in any letter case, so
// lookups ignore ASCII case (tokens are unique that way too). The random
// token is all that guards an archive, as with the old service.
//
// An archive goes on the clean-up call of a client address it has been
// served to whole, once no transfer of it is running; one that was never
// fetched, or only in part, stays for the other clients that share the
// address. Archives older than kPreparedLifetime go anyway, on every
// clean-up and at start. Age is the archive file's modification time.
//
// Thread-safe: the service's worker threads call it at once. A Lease keeps
// its archive open (and counted as being served) until it is destroyed.
#ifndef SENDWELL_SERVER_DOWNLOAD_AREA_H_
#define SENDWELL_SERVER_DOWNLOAD_AREA_H_

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/archive_builder.h"

namespace sendwell_server {

class DownloadArea {
 public:
  static constexpr std::chrono::seconds kPreparedLifetime = std::chrono::hours(1);
  static constexpr size_t kTokenLength = 16;
  static constexpr char kUrlFolder[] = "Downloads";

  // One transfer of a prepared archive.
  class Lease {
   public:
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    int fd() const { return fd_; }
    uint64_t size() const { return size_; }
    // Records that bytes [offset, offset + n) reached the client; the
    // archive counts as served whole, and the transfer as over, once every
    // byte has, in order.
    void Delivered(uint64_t offset, uint64_t n);

   private:
    friend class DownloadArea;
    Lease(DownloadArea* area, std::string key, std::string client, int fd, uint64_t size)
        : area_(area), key_(std::move(key)), client_(std::move(client)), fd_(fd), size_(size) {}

    DownloadArea* area_;
    std::string key_;
    std::string client_;
    int fd_;
    uint64_t size_;
    uint64_t delivered_ = 0;
    bool finished_ = false;
  };

  DownloadArea() = default;
  DownloadArea(const DownloadArea&) = delete;
  DownloadArea& operator=(const DownloadArea&) = delete;

  // Takes DATA/downloads (created if missing): removes archives past their
  // lifetime and anything that is no prepared archive, and offers the rest
  // again. Archives are built in scratch_dir first.
  bool Open(const std::string& data_dir, const std::string& scratch_dir, std::string* error);

  // Builds the archive for `items` and returns the path to offer, with
  // backslashes ("\Downloads\<Token>\<Name>.ZIP").
  bool Prepare(const std::vector<DownloadItem>& items, std::string* offered_path,
               std::string* error);

  // The archive at `url_path` ("/downloads/<token>/<name>.zip", any case)
  // for a transfer to `client`, or null when there is none.
  std::shared_ptr<Lease> Fetch(std::string_view url_path, const std::string& client);

  // Removes what `client` has been served whole (and everything past its
  // lifetime); returns how many archives went.
  int CleanUp(const std::string& client);

  // Offered paths currently prepared, for tests.
  size_t prepared_count();

 private:
  struct Prepared {
    std::string folder;  // DATA/downloads/<Token>
    std::string file;    // the archive in it
    int transfers = 0;
    std::set<std::string> served_whole;  // client addresses
  };

  void Finished(const std::string& key, const std::string& client, bool whole);
  bool Expired(const Prepared& prepared) const;

  std::mutex mutex_;
  std::string downloads_dir_;
  std::string scratch_dir_;
  std::map<std::string, Prepared> prepared_;  // by lower-case URL path
};

// The archive's file name for these documents: the one document's name
// stem in safe characters, or "Documents", with ".ZIP".
std::string DownloadFileName(const std::vector<DownloadItem>& items);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_DOWNLOAD_AREA_H_
