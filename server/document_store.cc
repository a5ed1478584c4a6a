#include "server/document_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "server/disk_folder.h"
#include "server/random_token.h"

namespace sendwell_server {

namespace {

constexpr char kIndexFile[] = "index.sqlite3";
constexpr char kDocumentsFolder[] = "documents";
constexpr char kScratchFolder[] = "tmp";
constexpr char kLockFile[] = "lock";
constexpr size_t kBlobNameLength = 32;
constexpr int kBusyTimeoutMs = 10'000;

// AUTOINCREMENT: an id once handed out is never given to another document,
// even after its row went (a page may still hold it).
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS documents ("
    "  file_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  account TEXT NOT NULL,"
    "  sub_account TEXT NOT NULL,"
    "  target_sub_account TEXT NOT NULL,"
    "  folder_id TEXT NOT NULL,"
    "  doc_type TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  size INTEGER NOT NULL,"
    "  sha256 TEXT NOT NULL,"
    "  stored_at INTEGER NOT NULL,"
    "  blob TEXT NOT NULL UNIQUE);"
    "CREATE INDEX IF NOT EXISTS documents_by_account ON documents (account, file_id);";

constexpr char kColumns[] =
    "SELECT file_id, account, sub_account, target_sub_account, folder_id, doc_type, name, size,"
    " sha256, stored_at, blob FROM documents ";

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() { return stmt_; }
  void Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int i, int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
  std::string Text(int i) {
    const unsigned char* text = sqlite3_column_text(stmt_, i);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, i)))
                : std::string();
  }
  int64_t Int(int i) { return sqlite3_column_int64(stmt_, i); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string DbError(sqlite3* db, const char* what) {
  return std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

}  // namespace

DocumentStore::~DocumentStore() {
  if (db_ != nullptr) sqlite3_close(db_);
  if (lock_fd_ >= 0) close(lock_fd_);
}

bool DocumentStore::Execute(const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    *error = std::string("index: ") + (message ? message : "error");
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool DocumentStore::Open(const std::string& data_dir, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  documents_dir_ = data_dir + "/" + kDocumentsFolder;
  scratch_dir_ = data_dir + "/" + kScratchFolder;
  if (!MakePrivateFolder(documents_dir_, error) || !MakePrivateFolder(scratch_dir_, error)) {
    return false;
  }
  // Start-up removes what it takes for leftovers; a second server on the
  // same folder would take another's work in progress for that.
  std::string lock_path = data_dir + "/" + kLockFile;
  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0 || flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? data_dir + " is in use by another sendwell-server"
                                  : "cannot lock " + lock_path + ": " + std::strerror(errno);
    return false;
  }
  std::string index_path = data_dir + "/" + kIndexFile;
  if (sqlite3_open_v2(index_path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    *error = DbError(db_, "cannot open the index");
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // FULL: a document counts as stored once its commit is on the disk.
  return Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", error) &&
         Execute(kSchema, error) && Recover(error);
}

bool DocumentStore::Recover(std::string* error) {
  EmptyFolder(scratch_dir_);
  std::set<std::string> blobs;
  {
    Statement select(db_, "SELECT blob FROM documents");
    if (!select.ok()) {
      *error = DbError(db_, "cannot read the index");
      return false;
    }
    while (sqlite3_step(select.get()) == SQLITE_ROW) blobs.insert(select.Text(0));
  }
  std::vector<std::string> names;
  // A folder that cannot be read would look empty and cost every row.
  if (!ReadFolder(documents_dir_, &names)) {
    *error = "cannot read " + documents_dir_ + ": " + std::strerror(errno);
    return false;
  }
  std::set<std::string> files;
  for (const std::string& name : names) {
    // Moved in by an upload that never committed.
    if (blobs.count(name) == 0) {
      RemoveTree(documents_dir_ + "/" + name);
    } else {
      files.insert(name);
    }
  }
  std::vector<std::string> gone;
  for (const std::string& blob : blobs) {
    if (files.count(blob) == 0) gone.push_back(blob);
  }
  if (gone.empty()) return true;
  // A row whose file has gone can only be offered and then fail.
  if (!Execute("BEGIN IMMEDIATE", error)) return false;
  Statement remove(db_, "DELETE FROM documents WHERE blob = ?");
  for (const std::string& blob : gone) {
    remove.Bind(1, blob);
    if (sqlite3_step(remove.get()) != SQLITE_DONE) {
      *error = DbError(db_, "cannot repair the index");
      Execute("ROLLBACK", error);
      return false;
    }
    sqlite3_reset(remove.get());
  }
  return Execute("COMMIT", error);
}

bool DocumentStore::Add(const Filing& filing, const std::vector<NewDocument>& documents, time_t now,
                        std::vector<int64_t>* file_ids, std::string* error) {
  // The files move in before their rows exist: a crash in between leaves
  // only files without rows, which the next start removes.
  struct Moved {
    std::string from;
    std::string to;
  };
  std::vector<Moved> moved;
  std::vector<std::string> blobs;
  auto undo = [&] {
    for (const Moved& m : moved) {
      if (rename(m.to.c_str(), m.from.c_str()) != 0) unlink(m.to.c_str());
    }
    return false;
  };
  for (const NewDocument& document : documents) {
    std::string blob;
    std::string target;
    int moved_ok = -1;
    do {
      blob = RandomToken(kBlobNameLength, kHexDigits);
      target = documents_dir_ + "/" + blob;
      moved_ok = renameat2(AT_FDCWD, document.file->path().c_str(), AT_FDCWD, target.c_str(),
                           RENAME_NOREPLACE);
    } while (moved_ok != 0 && errno == EEXIST);
    if (moved_ok != 0) {
      *error = "cannot move a document into " + documents_dir_ + ": " + std::strerror(errno);
      return undo();
    }
    moved.push_back({document.file->path(), target});
    blobs.push_back(blob);
  }
  if (!documents.empty() && !SyncFolder(documents_dir_)) {
    *error = "cannot sync " + documents_dir_;
    return undo();
  }

  std::vector<int64_t> ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Execute("BEGIN IMMEDIATE", error)) return undo();
    Statement insert(db_,
                     "INSERT INTO documents (account, sub_account, target_sub_account, folder_id,"
                     " doc_type, name, size, sha256, stored_at, blob)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bool ok = insert.ok();
    for (size_t i = 0; ok && i < documents.size(); ++i) {
      const NewDocument& document = documents[i];
      insert.Bind(1, filing.account);
      insert.Bind(2, filing.sub_account);
      insert.Bind(3, filing.target_sub_account);
      insert.Bind(4, filing.folder_id);
      insert.Bind(5, filing.doc_type);
      insert.Bind(6, document.name);
      insert.Bind(7, static_cast<int64_t>(document.size));
      insert.Bind(8, document.sha256);
      insert.Bind(9, static_cast<int64_t>(now));
      insert.Bind(10, blobs[i]);
      ok = sqlite3_step(insert.get()) == SQLITE_DONE;
      if (ok) ids.push_back(sqlite3_last_insert_rowid(db_));
      sqlite3_reset(insert.get());
    }
    if (!ok) {
      *error = DbError(db_, "cannot index the documents");
      std::string ignored;
      Execute("ROLLBACK", &ignored);
      return undo();
    }
    if (!Execute("COMMIT", error)) {
      std::string ignored;
      Execute("ROLLBACK", &ignored);
      return undo();
    }
  }
  for (const NewDocument& document : documents) document.file->Release();
  *file_ids = ids;
  return true;
}

std::vector<StoredDocument> DocumentStore::Query(const std::string& where,
                                                 const std::string& account, int64_t id) {
  std::vector<StoredDocument> found;
  Statement select(db_, kColumns + where);
  if (!select.ok()) return found;
  int parameters = sqlite3_bind_parameter_count(select.get());
  if (parameters >= 1) select.Bind(1, account);
  if (parameters >= 2) select.Bind(2, id);
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    StoredDocument d;
    d.file_id = select.Int(0);
    d.filing.account = select.Text(1);
    d.filing.sub_account = select.Text(2);
    d.filing.target_sub_account = select.Text(3);
    d.filing.folder_id = select.Text(4);
    d.filing.doc_type = select.Text(5);
    d.name = select.Text(6);
    d.size = static_cast<uint64_t>(select.Int(7));
    d.sha256 = select.Text(8);
    d.stored_at = static_cast<time_t>(select.Int(9));
    d.path = documents_dir_ + "/" + select.Text(10);
    found.push_back(std::move(d));
  }
  return found;
}

std::vector<StoredDocument> DocumentStore::List(const std::optional<std::string>& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (account) return Query("WHERE account = ? ORDER BY file_id", *account, 0);
  return Query("ORDER BY account, file_id", "", 0);
}

bool DocumentStore::Find(const std::string& account, const std::vector<int64_t>& file_ids,
                         std::vector<StoredDocument>* documents, int64_t* missing) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<StoredDocument> found;
  for (int64_t id : file_ids) {
    std::vector<StoredDocument> one = Query("WHERE account = ? AND file_id = ?", account, id);
    if (one.empty()) {
      *missing = id;
      return false;
    }
    found.push_back(std::move(one.front()));
  }
  *documents = std::move(found);
  return true;
}

}  // namespace sendwell_server
