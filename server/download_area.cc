/*
 * Keeps each archive built for a download in its own token-named folder under the downloads
 * folder. A map from each archive's lower-case URL path records its folder, its file, how many
 * transfers are running and the client addresses that received it whole. Open rebuilds the map
 * from disk and must run first, because it sets the paths that Prepare uses. Prepare builds an
 * archive and moves it under a fresh token, and Fetch opens it and hands out a Lease. Each Lease
 * reports back through Finished, and CleanUp drops the entries that are done or expired. One mutex
 * guards the map and the paths.
 */
#include "server/download_area.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "server/disk_folder.h"
#include "server/random_token.h"
#include "server/scratch_file.h"

namespace sendwell_server {

namespace {

constexpr char kDownloadsFolder[] = "downloads";
// Longest stem kept, so a 60-character name keeps its first 40 characters.
constexpr size_t kMaxStem = 40;
constexpr char kSeveralDocuments[] = "Documents";
constexpr char kArchiveExtension[] = ".ZIP";

std::string Lower(std::string_view text) {
  std::string lower(text);
  // Bytes are cast to unsigned char first, so a byte above 127 never reaches tolower as a negative
  // value.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string UrlKey(const std::string& token, const std::string& file) {
  return Lower("/" + Lower(DownloadArea::kUrlFolder) + "/" + token + "/" + file);
}

}  // namespace

// Only a single item gives a stem. The stem is the name up to its last dot, or the whole name when
// there is no dot or the last dot is at the start. It keeps ASCII letters, digits, '-' and '_', up
// to kMaxStem of them. For "a-b_c.tar.gz" the base is "a-b_c.tar" and the stem is "a-b_ctar".
std::string DownloadFileName(const std::vector<DownloadItem>& items) {
  std::string stem;
  if (items.size() == 1) {
    const std::string& name = items[0].name;
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    // The control puts the name into a URL and a local file name as it is.
    for (char c : base) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') stem += c;
      if (stem.size() == kMaxStem) break;
    }
  }
  // No items, several items, or a name with no kept character (such as "%%%.doc") all fall back to
  // "Documents".
  if (stem.empty()) stem = kSeveralDocuments;
  return stem + kArchiveExtension;
}

DownloadArea::Lease::~Lease() {
  close(fd_);
  // A lease dropped before Delivered finished it reports once here. A zero-byte archive counts as
  // whole, since delivered_ and size_ are both 0.
  if (!finished_) area_->Finished(key_, client_, delivered_ == size_);
}

void DownloadArea::Lease::Delivered(uint64_t offset, uint64_t n) {
  // Only bytes that continue what was delivered count: a range request or a
  // repeated piece never makes a partial transfer look whole.
  if (offset <= delivered_ && offset + n > delivered_) delivered_ = offset + n;
  // Counted at once, not when the response is torn down: a client may send
  // its clean-up call as soon as it has the last byte.
  if (!finished_ && delivered_ == size_) {
    // Set before Finished is called, so the destructor does not decrement transfers a second time.
    finished_ = true;
    area_->Finished(key_, client_, true);
  }
}

bool DownloadArea::Open(const std::string& data_dir, const std::string& scratch_dir,
                        std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  downloads_dir_ = data_dir + "/" + kDownloadsFolder;
  scratch_dir_ = scratch_dir;
  if (!MakePrivateFolder(downloads_dir_, error)) return false;
  // Each name in the downloads folder stays only if all of these hold: it holds exactly one entry,
  // its name has kTokenLength characters, and the entry is a regular file according to lstat (so a
  // link is not followed). The file must also be unexpired, and no earlier folder may have
  // produced the same lower-case key. Anything else is removed with its contents.
  for (const std::string& token : FolderNames(downloads_dir_)) {
    std::string folder = downloads_dir_ + "/" + token;
    std::vector<std::string> files = FolderNames(folder);
    // A reopened archive starts with no transfers and no client served whole, so only a new whole
    // transfer or its age can remove it.
    Prepared prepared{folder, files.size() == 1 ? folder + "/" + files[0] : "", 0, {}};
    struct stat st;
    bool usable = files.size() == 1 && token.size() == kTokenLength &&
                  lstat(prepared.file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                  !Expired(prepared) && prepared_.count(UrlKey(token, files[0])) == 0;
    if (!usable) {
      RemoveTree(folder);
      continue;
    }
    prepared_[UrlKey(token, files[0])] = prepared;
  }
  return true;
}

bool DownloadArea::Expired(const Prepared& prepared) const {
  struct stat st;
  // A file that cannot be stat'ed counts as expired, so CleanUp drops an entry whose file has
  // vanished.
  if (stat(prepared.file.c_str(), &st) != 0) return true;
  auto modified = std::chrono::system_clock::from_time_t(st.st_mtime);
  // With the one-hour lifetime, a file modified two hours ago is expired.
  return std::chrono::system_clock::now() - modified > kPreparedLifetime;
}

bool DownloadArea::Prepare(const std::vector<DownloadItem>& items, std::string* offered_path,
                           std::string* error) {
  ScratchFile archive;
  // The archive is built at the scratch path before the lock is taken, so other calls are not held
  // up during the build.
  if (!archive.Create(scratch_dir_, "download-", error)) return false;
  archive.Close();
  if (!BuildDownloadArchive(items, scratch_dir_, archive.path(), error)) return false;

  std::string file = DownloadFileName(items);
  std::lock_guard<std::mutex> lock(mutex_);
  std::string token;
  std::string folder;
  // Distinct in lower case, since that is how clients ask for them.
  for (;;) {
    // A token is drawn again when any key already starts with its lower-case prefix, or when a
    // folder with exactly that name exists (EEXIST). Any other mkdir error ends Prepare.
    token = RandomToken(kTokenLength, kMixedCaseLetters);
    folder = downloads_dir_ + "/" + token;
    std::string prefix = UrlKey(token, "");
    bool taken = false;
    for (const auto& [key, prepared] : prepared_) {
      taken = taken || key.compare(0, prefix.size(), prefix) == 0;
    }
    if (taken) continue;
    if (mkdir(folder.c_str(), 0700) == 0) break;
    if (errno != EEXIST) {
      *error = "cannot create " + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  std::string path = folder + "/" + file;
  // rename works only within one file system. On failure, the token folder just created is removed
  // again.
  if (rename(archive.path().c_str(), path.c_str()) != 0) {
    *error = "cannot move the archive to " + path + ": " + std::strerror(errno);
    rmdir(folder.c_str());
    return false;
  }
  archive.Release();
  prepared_[UrlKey(token, file)] = Prepared{folder, path, 0, {}};
  *offered_path = std::string("\\") + kUrlFolder + "\\" + token + "\\" + file;
  return true;
}

std::shared_ptr<DownloadArea::Lease> DownloadArea::Fetch(std::string_view url_path,
                                                         const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Because the lookup is lower-cased, the offered path with slashes and its all-lower-case form
  // find the same entry.
  std::string key = Lower(url_path);
  auto it = prepared_.find(key);
  if (it == prepared_.end()) return nullptr;
  // The descriptor is opened under the lock and the size is taken from it, so a Lease can keep
  // reading after CleanUp removes the folder.
  int fd = open(it->second.file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  // Counts this lease until it reports back through Finished.
  ++it->second.transfers;
  return std::shared_ptr<Lease>(
      new Lease(this, key, client, fd, static_cast<uint64_t>(st.st_size)));
}

void DownloadArea::Finished(const std::string& key, const std::string& client, bool whole) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = prepared_.find(key);
  // An entry that CleanUp already erased is ignored.
  if (it == prepared_.end()) return;
  --it->second.transfers;
  // The set holds each address once, however many whole transfers it received.
  if (whole) it->second.served_whole.insert(client);
}

int DownloadArea::CleanUp(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  int removed = 0;
  for (auto it = prepared_.begin(); it != prepared_.end();) {
    const Prepared& p = it->second;
    // An expired entry goes whoever calls, even with transfers still running.
    bool done = p.transfers == 0 && p.served_whole.count(client) != 0;
    // A transfer still running keeps its open file after the removal.
    if (done || Expired(p)) {
      RemoveTree(p.folder);
      it = prepared_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

size_t DownloadArea::prepared_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return prepared_.size();
}

}  // namespace sendwell_server
