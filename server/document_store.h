// DocumentStore: the service's documents on disk and their index in
// SQLite, in one data folder.
//
//   DATA/index.sqlite3   the index (WAL), one row per document
//   DATA/documents/      one file per document, under a random name
//   DATA/tmp/            scratch files of requests in progress
//   DATA/lock            held while a server uses the folder
//
// A document is stored by moving its finished, synced scratch file into
// documents/ and then committing its row; all documents of one upload go
// in one transaction, so an upload is stored whole or not at all. A crash
// can only leave scratch files and document files without a row; Open()
// removes both (and rows whose file has gone), so the index and the files
// agree again after every start. File ids are never reused.
//
// Thread-safe: every call may come from any worker thread; index access is
// serialized inside.
#ifndef SENDWELL_SERVER_DOCUMENT_STORE_H_
#define SENDWELL_SERVER_DOCUMENT_STORE_H_

#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/scratch_file.h"

struct sqlite3;

namespace sendwell_server {

// Where the documents of an upload are filed.
struct Filing {
  std::string account;
  std::string sub_account;
  std::string target_sub_account;
  std::string folder_id;
  std::string doc_type;
};

struct StoredDocument {
  int64_t file_id = 0;
  Filing filing;
  std::string name;
  uint64_t size = 0;
  std::string sha256;
  time_t stored_at = 0;
  std::string path;  // the document's file
};

// One document to add: its name and the finished scratch file holding it.
struct NewDocument {
  std::string name;
  uint64_t size = 0;
  std::string sha256;
  ScratchFile* file = nullptr;
};

class DocumentStore {
 public:
  DocumentStore() = default;
  ~DocumentStore();
  DocumentStore(const DocumentStore&) = delete;
  DocumentStore& operator=(const DocumentStore&) = delete;

  // Takes the data folder (created 0700 if missing), opens or creates the
  // index and brings index and files back into agreement. False with
  // *error when the folder is in use by another server or cannot be used.
  bool Open(const std::string& data_dir, std::string* error);

  // Where requests keep their scratch files (emptied by Open()).
  const std::string& scratch_dir() const { return scratch_dir_; }

  // Stores all documents under `filing` at time `now`, or none. On success
  // the scratch files have become the store's (released) and *file_ids
  // holds the new ids in order; on failure the scratch files are where
  // they were and nothing is indexed.
  bool Add(const Filing& filing, const std::vector<NewDocument>& documents, time_t now,
           std::vector<int64_t>* file_ids, std::string* error);

  // The documents of one account, or of all accounts (by account, then
  // id), oldest first.
  std::vector<StoredDocument> List(const std::optional<std::string>& account);

  // The documents with the given ids in `account`, in the order asked.
  // False with *missing set to the first id that is not a document of the
  // account (whether it does not exist or belongs to another account).
  bool Find(const std::string& account, const std::vector<int64_t>& file_ids,
            std::vector<StoredDocument>* documents, int64_t* missing);

 private:
  bool Execute(const char* sql, std::string* error);
  bool Recover(std::string* error);
  std::vector<StoredDocument> Query(const std::string& where, const std::string& account,
                                    int64_t id);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  int lock_fd_ = -1;
  std::string documents_dir_;
  std::string scratch_dir_;
};

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_DOCUMENT_STORE_H_
