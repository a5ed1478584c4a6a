#include "src/download/unpacker.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dzip/command_records.h"
#include "platform/framework/message_box.h"
#include "platform/shell/file_name.h"
#include "platform/shell/file_system.h"
#include "platform/shell/run_folder.h"
#include "src/control/workspace_path.h"
#include "src/download/overwrite_prompt.h"
#include "src/upload/zip_file.h"

int32_t s_overwriteChoice = 0;

namespace {

constexpr char kRetrieved[] = "Files have been successfully retrieved.";
constexpr char kRetrievedCaption[] = "Kelmarsh Sendwell";
constexpr char kCannotPlace[] = "Unable to unzip file to destination directory!";
constexpr char kNotAnArchive[] =
    "The downloaded file could not be read as an archive.\n\nNo files were retrieved.";
constexpr char kErrorCaption[] = "Error";
constexpr char kTooLarge[] =
    "A downloaded file is too large to unpack: there is not enough free space for it, or it "
    "is larger than downloads are allowed to be.\n\nNo further files were retrieved.";

// The staging folder in the destination, under a hidden name.
constexpr char kStagingFolderPrefix[] = ".unpack.";

// Whether `bytes` more fit in the file system of `folder`, within the cap.
bool Fits(const std::string& folder, uint64_t bytes) {
  if (bytes > MaxUnpackedBytes()) return false;
  std::optional<uint64_t> room = FreeBytes(folder);
  return !room || bytes <= *room;  // nothing known: let writing decide
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

bool Fits(const std::string& path) { return path.size() < kMaxPath; }

}  // namespace

uint64_t MaxUnpackedBytes() {
  const char* text = getenv("SENDWELL_MAX_UNPACKED_BYTES");
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    if (*end == '\0') return value;
  }
  return kDefaultMaxUnpackedBytes;
}

namespace {

// "Hold Copy of N", else "Hold Copy 2 of N", ...: a name nothing stands at.
std::string FreeHoldName(const std::string& folder, const std::string& name) {
  for (int n = 1;; ++n) {
    std::string hold =
        folder + (n == 1 ? "Hold Copy of " : "Hold Copy " + std::to_string(n) + " of ") + name;
    if (!FindFile(hold)) return hold;
  }
}

// Moves a whole document from `staged` to folder + name. A file standing
// there is replaced only when `replace` says the user agreed: it goes aside
// under a free hold name and is deleted once the document is in place, or
// put back when the document cannot be. A folder is never replaced. False
// when the document was not placed.
bool PlaceDocument(const std::string& staged, const std::string& folder, const std::string& name,
                   bool replace) {
  std::string target = folder + name;
  std::string aside;
  if (auto there = FindFile(target)) {
    if (there->isDirectory || !replace) return false;
    aside = FreeHoldName(folder, name);
    if (!MoveFileNoReplace(target, aside)) return false;
  }
  if (!MoveFileNoReplace(staged, target)) {
    if (!aside.empty()) MoveFileNoReplace(aside, target);
    return false;
  }
  if (!aside.empty()) DeleteFile(aside);
  return true;
}

std::string EntryName(const EntryInfoBlock& block) {
  return std::string(block.name, strnlen(block.name, sizeof block.name));
}

// How one step of an entry ended.
enum class Step { kDone, kFailed, kTooLarge };

// Extracts the outer archive's entry `entry` (`size` bytes unpacked) into
// the scratch folder as an inner archive at *innerPath, and reads the name
// of the one document in it into *document. Both names must be bare and fit
// where they go.
Step ExtractInnerArchive(const UnpackRequest& request, const std::string& scratch,
                         const std::string& entry, uint64_t size, std::string* innerPath,
                         std::string* document) {
  *innerPath = scratch + entry;
  if (!IsBareFileName(entry) || !Fits(*innerPath)) return Step::kFailed;
  if (!Fits(scratch, size)) return Step::kTooLarge;
  {
    CZipFile zip(request.archive.c_str());
    zip.SetPassword(FALSE);
    if (zip.Extract(Quoted(entry).c_str(), scratch.c_str(), nullptr, nullptr) != 0) {
      return Step::kFailed;
    }
  }
  EntryInfoBlock block{};
  UnzipCommandRecord info;
  PresetUnzipCommand(&info);
  info.operation = kUnzipOperationGetEntryInfo;
  info.archive_path = innerPath->c_str();
  info.entry_info = &block;
  info.entry_index = 0;
  info.destination = request.destination.c_str();
  if (dunzipS(&info) != kDzipOk) return Step::kFailed;
  *document = EntryName(block);
  if (!IsBareFileName(*document) || !Fits(request.destination + *document)) {
    return Step::kFailed;
  }
  if (!Fits(request.destination, block.uncompressed_size)) return Step::kTooLarge;
  return Step::kDone;
}

// What the person settled for a document whose name is taken.
struct Settled {
  bool skip = false;     // keep what stands there; the document is not placed
  bool replace = false;  // the person agreed to replace what stands at `name`
  std::string name;      // the name to place the document under
};

// Asks the person, through COverwritePrompt, until the document has a name
// nothing stands at, or may replace what does, or is skipped. The answer is
// remembered in s_overwriteChoice; "overwrite all" sets *overwriteAll, which
// also answers every later collision without asking.
Settled SettleCollision(const std::string& dest, const std::string& document, bool* overwriteAll) {
  Settled settled;
  settled.name = document;
  settled.replace = *overwriteAll;
  for (;;) {
    std::string target = dest + settled.name;
    if (!FindFile(target) || *overwriteAll) return settled;
    COverwritePrompt prompt;
    prompt.m_strNewName = "Copy of " + settled.name;
    prompt.m_strPath = target;
    prompt.m_nChoice = s_overwriteChoice;
    prompt.m_bOverwriteAll = 0;
    prompt.DoModal();
    s_overwriteChoice = prompt.m_nChoice;
    if (s_overwriteChoice == COverwritePrompt::kSkip) {
      settled.skip = true;
      return settled;
    }
    if (s_overwriteChoice == COverwritePrompt::kOverwrite) {
      *overwriteAll = prompt.m_bOverwriteAll != 0;
      settled.replace = true;
      return settled;
    }
    // A new name must stay a name in the destination; anything else asks
    // again.
    if (s_overwriteChoice == COverwritePrompt::kNewName && IsBareFileName(prompt.m_strNewName) &&
        Fits(dest + prompt.m_strNewName)) {
      settled.name = prompt.m_strNewName;
    }
  }
}

// Unpacks the document from its inner archive into the staging folder and
// moves it to its settled name. False (the person told) when it was not
// placed; nothing of it is left in the staging folder.
bool PlaceFromInnerArchive(const UnpackRequest& request, const std::string& innerPath,
                           const std::string& document, const std::string& staging,
                           const Settled& settled) {
  int extracted;
  {
    CZipFile zip(innerPath.c_str());
    if (request.viewMode) zip.SetExtractOption(true);
    extracted = zip.Extract(Quoted(document).c_str(), staging.c_str(), nullptr, nullptr);
  }
  if (extracted != 0 ||
      !PlaceDocument(staging + document, request.destination, settled.name, settled.replace)) {
    DeleteFile(staging + document);
    MessageBox(nullptr, kCannotPlace, kErrorCaption, MB_OK | MB_ICONSTOP);
    return false;
  }
  return true;
}

}  // namespace

UnpackOutcome UnpackDownload(const UnpackRequest& request) {
  const std::string& dest = request.destination;
  bool success = true;
  bool notAnArchive = false;
  bool tooLarge = false;
  EntryInfoBlock outerBlock{};
  UnzipCommandRecord outer;
  PresetUnzipCommand(&outer);
  outer.operation = kUnzipOperationGetEntryInfo;
  outer.archive_path = request.archive.c_str();
  outer.entry_info = &outerBlock;
  outer.destination = dest.c_str();

  // Inner archives go into a folder of this run's own: another process
  // unpacking at the same moment has its own "0.z".
  PrivateRunFolder scratch(request.workspace + kUnpackFolderPrefix);
  if (!scratch.made()) {
    MessageBox(nullptr, kCannotPlace, kErrorCaption, MB_OK | MB_ICONSTOP);
    return UnpackOutcome::kFailed;
  }
  // Documents are unpacked into a folder of this run's own in the
  // destination and then moved to their names: nothing of the user's is
  // touched before a document is whole, and a folder standing at a
  // document's own name does not keep it from taking another one. Made
  // when the first document is placed.
  std::optional<PrivateRunFolder> staging;

  int32_t saved = s_overwriteChoice;
  bool overwriteAll = false;
  if (request.viewMode) {
    s_overwriteChoice = COverwritePrompt::kOverwrite;
    overwriteAll = true;
    outer.sub_options |= kUnzipSubOptionReplaceExisting;
  }

  for (int32_t index = 0;; ++index) {
    outer.entry_index = index;
    int listed = dunzipS(&outer);
    if (listed != kDzipOk) {
      notAnArchive = index == 0 && listed != kDzipNoSuchEntry;
      break;
    }
    std::string innerPath;
    std::string document;
    Step extracted = ExtractInnerArchive(request, scratch.path(), EntryName(outerBlock),
                                         outerBlock.uncompressed_size, &innerPath, &document);
    if (extracted == Step::kTooLarge) {
      tooLarge = true;
      break;
    }
    if (extracted == Step::kFailed) {
      success = false;
      break;
    }
    Settled settled = SettleCollision(dest, document, &overwriteAll);
    if (settled.skip) continue;

    if (!staging) staging.emplace(dest + kStagingFolderPrefix);
    if (!staging->made()) {
      MessageBox(nullptr, kCannotPlace, kErrorCaption, MB_OK | MB_ICONSTOP);
      success = false;
      break;
    }
    if (!PlaceFromInnerArchive(request, innerPath, document, staging->path(), settled)) {
      success = false;
      break;
    }
    DeleteFile(innerPath);
    if (request.viewMode) {
      s_overwriteChoice = saved;
      overwriteAll = false;
    }
  }

  if (tooLarge) {
    MessageBox(request.owner, kTooLarge, kErrorCaption, MB_OK | MB_ICONSTOP);
    return UnpackOutcome::kFailed;
  }
  if (notAnArchive) {
    MessageBox(request.owner, kNotAnArchive, kErrorCaption, MB_OK | MB_ICONSTOP);
    return UnpackOutcome::kNotAnArchive;
  }
  if (!request.viewMode && success) {
    MessageBox(request.owner, kRetrieved, kRetrievedCaption, MB_OK);
  }
  return success ? UnpackOutcome::kRetrieved : UnpackOutcome::kFailed;
}
