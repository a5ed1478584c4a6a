// UnpackUpload: checks a posted two-level archive and unpacks its
// documents into scratch files, ready to be stored.
//
// The outer archive holds CMDFILE (plain) and one inner archive per
// document, named "<i>.z" by the document's position; each inner archive
// holds exactly one entry, the document under its bare file name,
// encrypted with the password derived from that name. Every document is
// decrypted, hashed and counted against the unpacking limit before
// anything is stored, so a refusal can still leave nothing behind.
//
// Stateless; any thread. The caller owns the archive file; the scratch
// files in the result are the caller's and vanish with it.
#ifndef SENDWELL_SERVER_UPLOAD_UNPACKER_H_
#define SENDWELL_SERVER_UPLOAD_UNPACKER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "server/command_file.h"
#include "server/scratch_file.h"

namespace sendwell_server {

struct UnpackedDocument {
  std::string name;  // raw bytes as stored, a bare file name
  uint64_t size = 0;
  std::string sha256;
  ScratchFile file;  // complete, synced to disk and closed
};

struct UnpackedUpload {
  UploadCommand command;
  std::vector<UnpackedDocument> documents;  // by inner-archive number
};

struct UploadProblem {
  enum Kind {
    kUnreadable,   // the client sent something the service cannot accept
    kTooLarge,     // it would unpack to more than the limit
    kServerFault,  // the service could not do its part (disk, say)
  };
  Kind kind = kUnreadable;
  std::string reason;  // one line, no line end
};

// An entry name that cannot reach outside the folder it is unpacked in:
// not empty, not "." or "..", no '/', '\' or control character, at most
// 255 bytes.
bool IsBareEntryName(const std::string& name);

// False with *problem when the archive is refused; then *upload is
// unchanged and no scratch file remains.
bool UnpackUpload(const std::string& archive_path, const std::string& scratch_dir,
                  uint64_t max_unpacked_bytes, UnpackedUpload* upload, UploadProblem* problem);

}  // namespace sendwell_server

#endif  // SENDWELL_SERVER_UPLOAD_UNPACKER_H_
