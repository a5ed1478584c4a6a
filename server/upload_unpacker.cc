/*
 * Checks and unpacks a posted upload: an outer zip holding one command file plus inner archives
 * named by number, each inner archive a zip with one encrypted document whose password derives
 * from its name. Unpacker lists the outer entries once to check names and sort inner archives by
 * number, parses the command file, then extracts each inner archive in order to a scratch file and
 * decrypts its document into another while hashing it. A byte budget, lowered by each document's
 * size, caps the total; the first failure fills UploadProblem, and upload is written only after
 * every step succeeds.
 */
#include "server/upload_unpacker.h"

#include <strings.h>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "platform/shell/file_name.h"
#include "server/sha256_hasher.h"
#include "server/zip_archive.h"
#include "src/upload/derive_password.h"

namespace sendwell_server {

namespace {

// Longest file name the file systems the documents go back to accept.
constexpr size_t kMaxEntryName = 255;
// Inner archive numbers beyond this are no queue position.
constexpr size_t kMaxInnerDigits = 9;

// A name as it can stand in a one-line reason.
std::string Shown(const std::string& name) {
  // Keeps at most 80 bytes and turns control bytes into '?', so a name cannot split the one-line
  // answer: "a\nb" shows as 'a?b'.
  std::string shown;
  for (char c : name.substr(0, 80)) {
    shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  return "'" + shown + (name.size() > 80 ? "...'" : "'");
}

// The number of an inner archive's entry name "<i>.z", or -1.
int64_t InnerArchiveNumber(const std::string& name) {
  // dot indexes the '.' of a final ".z" in any case; names under 3 bytes get 0 and are refused.
  // "7.z" gives 7 and "0.z" gives 0, while "07.z" (leading zero) and "1234567890.z" (ten digits)
  // give -1. Nine digits always fit, so stoll cannot throw here.
  size_t dot = name.size() >= 3 ? name.size() - 2 : 0;
  if (dot == 0 || strcasecmp(name.c_str() + dot, ".z") != 0) return -1;
  std::string digits = name.substr(0, dot);
  if (digits.size() > kMaxInnerDigits ||
      digits.find_first_not_of("0123456789") != std::string::npos ||
      (digits.size() > 1 && digits[0] == '0')) {
    return -1;
  }
  return std::stoll(digits);
}

// Clamps instead of wrapping: max − 10 plus 20 gives max.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max()
                                                      : a + b;
}

// Always returns false so callers can return its result directly.
bool Refuse(UploadProblem* problem, UploadProblem::Kind kind, std::string reason) {
  problem->kind = kind;
  problem->reason = std::move(reason);
  return false;
}

// number orders the documents, index locates the entry in the outer archive, and name is used in
// messages.
struct InnerEntry {
  int64_t number;
  uint64_t index;
  std::string name;
};

// Serves one upload. budget_ falls as each document succeeds, while limit_ keeps the starting
// value for the refusal message.
class Unpacker {
 public:
  Unpacker(const std::string& scratch_dir, uint64_t budget, UploadProblem* problem)
      : scratch_dir_(scratch_dir), budget_(budget), problem_(problem) {}

  bool Run(const std::string& archive_path, UnpackedUpload* upload);

 private:
  bool ListOuter(ZipReader& outer, uint64_t* command_index, std::vector<InnerEntry>* inner);
  bool ReadCommand(ZipReader& outer, uint64_t index, UploadCommand* command);
  bool UnpackInner(ZipReader& outer, const InnerEntry& entry, UnpackedDocument* document);
  // Names the starting limit, not what is left: with a limit of 100 and 40 left, the message says
  // 100.
  bool TooLarge() {
    return Refuse(
        problem_, UploadProblem::kTooLarge,
        "the documents unpack to more than the limit of " + std::to_string(limit_) + " bytes");
  }

  // Refers to the caller's string, which must outlive the Unpacker; UnpackUpload keeps it alive
  // through Run.
  const std::string& scratch_dir_;
  uint64_t budget_;  // bytes still allowed
  // Declared after budget_, so this initializer reads a budget that has already been set.
  uint64_t limit_ = budget_;
  UploadProblem* problem_;
};

bool Unpacker::Run(const std::string& archive_path, UnpackedUpload* upload) {
  ZipReader outer;
  std::string error;
  if (!outer.Open(archive_path, &error)) {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  "the posted file is not a readable zip archive (" + error + ")");
  }
  uint64_t command_index = 0;
  std::vector<InnerEntry> inner;
  UnpackedUpload result;
  // The command file is parsed before any inner archive, so a bad command fails without extracting
  // anything.
  if (!ListOuter(outer, &command_index, &inner) ||
      !ReadCommand(outer, command_index, &result.command)) {
    return false;
  }
  for (const InnerEntry& entry : inner) {
    UnpackedDocument document;
    if (!UnpackInner(outer, entry, &document)) return false;
    result.documents.push_back(std::move(document));
  }
  *upload = std::move(result);
  return true;
}

// Each entry must be a bare name, unique byte for byte, and either the command file (matched
// without case) or a numbered inner archive; one other entry refuses the whole upload. Sorting
// makes documents follow their numbers rather than archive order: 2.z, 0.z, 1.z unpack as 0, 1, 2.
// "1.z" and "1.Z" pass the exact-name set but share the number 1, which the scan after sorting
// catches.
bool Unpacker::ListOuter(ZipReader& outer, uint64_t* command_index,
                         std::vector<InnerEntry>* inner) {
  bool have_command = false;
  std::set<std::string> names;
  for (uint64_t i = 0; i < outer.entry_count(); ++i) {
    ZipEntryStat stat;
    if (!outer.Stat(i, &stat)) {
      return Refuse(problem_, UploadProblem::kUnreadable,
                    "entry " + std::to_string(i) + " of the archive cannot be read");
    }
    if (!IsBareEntryName(stat.name)) {
      return Refuse(problem_, UploadProblem::kUnreadable,
                    "the archive holds an unsafe entry name " + Shown(stat.name));
    }
    if (!names.insert(stat.name).second) {
      return Refuse(problem_, UploadProblem::kUnreadable,
                    "the archive holds " + Shown(stat.name) + " twice");
    }
    if (strcasecmp(stat.name.c_str(), kCommandFileEntry) == 0) {
      if (have_command) {
        return Refuse(problem_, UploadProblem::kUnreadable, "the archive holds two command files");
      }
      have_command = true;
      *command_index = i;
      continue;
    }
    int64_t number = InnerArchiveNumber(stat.name);
    if (number < 0) {
      return Refuse(problem_, UploadProblem::kUnreadable,
                    "the archive holds an unexpected entry " + Shown(stat.name));
    }
    inner->push_back({number, i, stat.name});
  }
  if (!have_command) {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  std::string("the archive holds no command file (") + kCommandFileEntry + ")");
  }
  std::sort(inner->begin(), inner->end(),
            [](const InnerEntry& a, const InnerEntry& b) { return a.number < b.number; });
  for (size_t k = 1; k < inner->size(); ++k) {
    if ((*inner)[k].number == (*inner)[k - 1].number) {
      return Refuse(
          problem_, UploadProblem::kUnreadable,
          "the archive holds two inner archives numbered " + std::to_string((*inner)[k].number));
    }
  }
  return true;
}

bool Unpacker::ReadCommand(ZipReader& outer, uint64_t index, UploadCommand* command) {
  std::string text;
  // Read whole into memory with no password, capped at kMaxCommandFileBytes; an encrypted command
  // file reports kWrongPassword.
  ZipReadResult read =
      outer.Read(index, nullptr, kMaxCommandFileBytes, [&](const char* d, size_t n) {
        text.append(d, n);
        return true;
      });
  if (read == ZipReadResult::kTooLarge) {
    return Refuse(problem_, UploadProblem::kUnreadable, "the command file is too long");
  }
  if (read == ZipReadResult::kWrongPassword) {
    return Refuse(problem_, UploadProblem::kUnreadable, "the command file is encrypted");
  }
  if (read != ZipReadResult::kOk) {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  "the command file cannot be read (" + outer.error() + ")");
  }
  std::string error;
  if (!ParseCommandFile(text, command, &error)) {
    return Refuse(problem_, UploadProblem::kUnreadable, error);
  }
  return true;
}

bool Unpacker::UnpackInner(ZipReader& outer, const InnerEntry& entry, UnpackedDocument* document) {
  const std::string& where = entry.name;
  std::string error;
  ScratchFile inner_file;
  if (!inner_file.Create(scratch_dir_, "inner-", &error)) {
    return Refuse(problem_, UploadProblem::kServerFault, error);
  }
  // An inner archive is its document plus a little: deflate's block
  // headers, the encryption header, two copies of the name.
  uint64_t inner_limit = SaturatingAdd(SaturatingAdd(budget_, budget_ / 256), 64 * 1024);
  bool write_failed = false;
  ZipReadResult read = outer.Read(entry.index, nullptr, inner_limit, [&](const char* d, size_t n) {
    write_failed = !inner_file.Write(d, n);
    return !write_failed;
  });
  // Closed before any result is judged, and before the file is reopened by path below.
  inner_file.Close();
  if (read == ZipReadResult::kTooLarge) return TooLarge();
  if (write_failed) {
    return Refuse(problem_, UploadProblem::kServerFault, "cannot write " + inner_file.path());
  }
  if (read == ZipReadResult::kWrongPassword) {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  where + " is encrypted in the outer archive; only its document may be");
  }
  if (read != ZipReadResult::kOk) {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  where + " cannot be read (" + outer.error() + ")");
  }

  ZipReader inner;
  if (!inner.Open(inner_file.path(), &error)) {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  where + " is not a readable zip archive (" + error + ")");
  }
  // Anything other than exactly one entry is refused, including an empty inner archive.
  if (inner.entry_count() != 1) {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  where + " holds " + std::to_string(inner.entry_count()) +
                      " entries; an inner archive holds exactly one document");
  }
  ZipEntryStat stat;
  if (!inner.Stat(0, &stat)) {
    return Refuse(problem_, UploadProblem::kUnreadable, where + " cannot be read");
  }
  if (stat.is_folder || !IsBareEntryName(stat.name)) {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  where + " holds an unsafe document name " + Shown(stat.name));
  }
  // Every document must carry the password derived from its name, so an unencrypted one is
  // refused.
  if (!stat.encrypted) {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  "the document " + Shown(stat.name) + " in " + where + " is not encrypted");
  }
  // The size from the entry header is checked first; the read below is still capped at budget_, so
  // a header that understates is caught as kTooLarge.
  if (stat.size > budget_) return TooLarge();
  char password[kDerivedPasswordLength + 1];
  DerivePassword(stat.name, password);
  // A derivation that yields no characters refuses the document rather than trying an empty
  // password.
  if (password[0] == '\0') {
    return Refuse(problem_, UploadProblem::kUnreadable,
                  "no password can be derived from the document name " + Shown(stat.name));
  }

  ScratchFile file;
  if (!file.Create(scratch_dir_, "document-", &error)) {
    return Refuse(problem_, UploadProblem::kServerFault, error);
  }
  Sha256Hasher sha;
  write_failed = false;
  read = inner.Read(0, password, budget_, [&](const char* d, size_t n) {
    // The same bytes are hashed and written, so the digest describes the stored file.
    sha.Update(d, n);
    write_failed = !file.Write(d, n);
    return !write_failed;
  });
  if (write_failed) {
    return Refuse(problem_, UploadProblem::kServerFault, "cannot write " + file.path());
  }
  switch (read) {
    case ZipReadResult::kOk:
      break;
    case ZipReadResult::kTooLarge:
      return TooLarge();
    case ZipReadResult::kWrongPassword:
    case ZipReadResult::kDamaged:
      // About one wrong password in 256 passes the check byte and shows
      // only as bad data at the end.
      return Refuse(problem_, UploadProblem::kUnreadable,
                    "the document " + Shown(stat.name) + " in " + where +
                        " does not open with the password of its name (wrong password or "
                        "damaged data)");
    default:
      return Refuse(problem_, UploadProblem::kUnreadable,
                    "the document " + Shown(stat.name) + " in " + where + " cannot be read (" +
                        inner.error() + ")");
  }
  // The document is on disk before it counts against the budget and is handed back.
  if (!file.SyncAndClose()) {
    return Refuse(problem_, UploadProblem::kServerFault, "cannot write " + file.path());
  }
  // The budget drops only after full success. With a 10 MB budget, documents of 4 MB and then 7
  // MB: the second is refused, since 7 > 6.
  budget_ -= stat.size;
  document->name = stat.name;
  document->size = stat.size;
  document->sha256 = sha.HexDigest();
  // The ScratchFile moves into the document so that the file outlives this call.
  document->file = std::move(file);
  return true;
}

}  // namespace

bool IsBareEntryName(const std::string& name) {
  // Also applied to document names inside inner archives, so every stored name is at most 255
  // bytes and bare.
  return name.size() <= kMaxEntryName && IsBareFileName(name);
}

bool UnpackUpload(const std::string& archive_path, const std::string& scratch_dir,
                  uint64_t max_unpacked_bytes, UnpackedUpload* upload, UploadProblem* problem) {
  // A fresh Unpacker per call, so no budget carries over between uploads.
  return Unpacker(scratch_dir, max_unpacked_bytes, problem).Run(archive_path, upload);
}

}  // namespace sendwell_server
