// Command records, result codes and entries of the two compression libraries:
// libDZIPS32.so packs (dzipS), libDUNZIPS32.so lists and extracts (dunzipS).
//
// A caller zero-fills a record, sets its own size in field 0 (the constants
// below), fills the fields its operation reads and calls the entry. The
// entry runs the whole operation on the caller's thread, calls the status
// callbacks synchronously from inside the call, keeps no state between calls
// and no pointer from the record after it returns. The record is only read,
// except for the entry-information block a listing fills. Texts are
// NUL-terminated UTF-8; paths use '/'.
//
// Fields keep the order of the original 32-bit records. Pointer fields take
// the platform's pointer width, so only a 32-bit build reproduces the 32-bit
// offsets (pinned below); a 64-bit build has its own sizes. An entry refuses
// a record whose size field is not the size of this build's layout. Fields
// named option_NN or reserved_NN are accepted with any value and not read.
#ifndef SENDWELL_PLATFORM_DZIP_COMMAND_RECORDS_H_
#define SENDWELL_PLATFORM_DZIP_COMMAND_RECORDS_H_

#include <cstddef>
#include <cstdint>

// Status callback. `text` is the name of the file or entry being worked on
// (valid only during the call), `percent` runs 0..100 and never goes back
// within one operation, `user` is the record's user data. Returning 0 lets the
// work go on; any other value stops it with kDzipAborted.
typedef int (*DzipStatusCallback)(const char* text, int32_t percent, void* user);

// Result of dzipS and dunzipS. Callers retry extraction with another password
// on exactly 2, 41 and 49 (DzipIsPasswordFailure); no other failure uses them.
enum DzipResult : int32_t {
  kDzipOk = 0,
  // Null record, size field not this build's record size, no archive path,
  // compression level outside 0..9, or encryption asked without a password.
  kDzipBadRecord = 1,
  // Extraction: the entry is encrypted and no password was given.
  kDzipPasswordRequired = 2,
  // The operation code is none of those named below.
  kDzipUnknownOperation = 3,
  // The item specification is missing or empty, names no file (ends in '/'),
  // or names the archive itself.
  kDzipBadItemSpec = 4,
  // The archive cannot be opened, or created when packing (missing folder,
  // no permission, a folder in the way).
  kDzipCannotOpenArchive = 5,
  // The archive is not a zip archive, is damaged, cannot be read, or (when
  // packing) has a layout that cannot be appended to in place (data before
  // the first entry, split archives).
  kDzipArchiveCorrupt = 6,
  // Listing: no entry at that index. Extraction: no entry matches.
  kDzipNoSuchEntry = 7,
  // The file to pack cannot be opened or read, is not a regular file, or
  // grew past 4 GiB while it was read.
  kDzipCannotReadInput = 8,
  // Writing the archive or an extracted file failed (disk full, file size
  // limit, no permission, missing destination folder).
  kDzipCannotWriteOutput = 9,
  // Extraction: the matching entry's name is not a bare file name (empty,
  // ".", "..", absolute, or holding '/', '\' or NUL). Nothing is written.
  kDzipUnsafeEntryName = 10,
  // Listing: the entry's name and its NUL do not fit the information block.
  kDzipNameTooLong = 11,
  // Extraction: a folder stands where the file would go; it is left alone.
  kDzipDestinationIsFolder = 12,
  // Extraction without a password: CRC mismatch or damaged compressed data.
  kDzipDataError = 13,
  // Extraction: compression or encryption method this build cannot read.
  kDzipUnsupportedMethod = 14,
  // A status callback returned non-zero. Packing leaves the archive as it
  // was; extraction leaves the destination as it was for the current entry.
  kDzipAborted = 15,
  // Packing: the archive already holds an entry of that name. Names are
  // compared byte for byte; the archive is left as it was.
  kDzipEntryExists = 16,
  // Packing: the archive's central directory is too large to rewrite in
  // bounded memory (over kDzipMaxCentralDirectoryBytes).
  kDzipArchiveTooLarge = 17,
  // Extraction: the password was rejected by the entry's check byte.
  kDzipWrongPassword = 41,
  // Extraction with a password: CRC mismatch or damaged data. About one wrong
  // password in 128 passes the check byte and only fails here.
  kDzipPasswordDataError = 49,
};

inline bool DzipIsPasswordFailure(int result) {
  return result == kDzipPasswordRequired || result == kDzipWrongPassword ||
         result == kDzipPasswordDataError;
}

// Largest central directory an append holds in memory (about 400,000
// entries); it bounds the memory an add needs whatever the archive holds.
inline constexpr uint64_t kDzipMaxCentralDirectoryBytes = 32u << 20;

// Operation codes.
inline constexpr int32_t kZipOperationAdd = 4;
inline constexpr int32_t kUnzipOperationGetEntryInfo = 7;
inline constexpr int32_t kUnzipOperationExtract = 8;

// Bit 0 of UnzipCommandRecord::sub_options. Extraction replaces an existing
// file (never a folder) whether or not it is set; it is accepted for callers
// that ask for replacing explicitly.
inline constexpr uint16_t kUnzipSubOptionReplaceExisting = 1u << 0;

// Packing record for dzipS. Operation kZipOperationAdd adds the file named by
// item_spec (one path, optionally in double quotes) to the archive, creating
// the archive when it does not exist and appending otherwise; what the
// archive held is never rewritten. The entry's name is the file's bare name
// (the part after the last '/' or '\'), whatever store_bare_names holds.
// Data is deflated at compression_level (0 stores) and stored instead when
// deflating does not shrink it; encrypt != 0 encrypts it with the
// traditional PKWARE scheme under `password`. Files and archives over 4 GiB
// use zip64. Major status: 0 and 100 for the file; minor status: 0..100 as
// the file is read. On failure the archive is left as it was (or not
// created); a crash mid-append can leave it without its directory.
struct ZipCommandRecord {
  int32_t record_size;  // kZipCommandRecordSize
  int32_t operation;
  const char* archive_path;
  const char* item_spec;
  DzipStatusCallback major_status;
  void* major_status_user;
  DzipStatusCallback minor_status;
  void* minor_status_user;
  int32_t reserved_32[2];
  int32_t compression_level;  // 0..9
  int32_t option_44;
  int32_t reserved_48[7];
  int32_t store_bare_names;
  int32_t reserved_80[11];
  int32_t option_124;
  int32_t reserved_128[3];
  int32_t encrypt;
  const char* password;
  int32_t reserved_148[2];
  uint16_t option_156;
  uint16_t option_158;
  int32_t reserved_160[23];
};

// Information on one entry, filled by kUnzipOperationGetEntryInfo. The name
// starts at byte 38 so that callers written against the original block find
// it there.
struct EntryInfoBlock {
  uint64_t uncompressed_size;
  uint64_t compressed_size;  // bytes stored, encryption header included
  uint32_t crc32;
  uint16_t compression_method;  // zip method: 0 stored, 8 deflated, ...
  uint16_t encryption_method;   // 0 none, 1 traditional PKWARE, 0x0101.. AES
  int64_t modified_time;        // seconds since 1970 (local DOS time), -1 unknown
  uint32_t entry_index;
  uint16_t flags;  // kEntryInfoEncrypted | kEntryInfoFolder
  char name[274];  // the name as stored, NUL-terminated
};

inline constexpr uint16_t kEntryInfoEncrypted = 1u << 0;
inline constexpr uint16_t kEntryInfoFolder = 1u << 1;  // name ends in '/'

inline constexpr size_t kEntryInfoBlockSize = 312;
inline constexpr size_t kEntryInfoNameOffset = 38;
static_assert(sizeof(EntryInfoBlock) == kEntryInfoBlockSize);
static_assert(offsetof(EntryInfoBlock, name) == kEntryInfoNameOffset);
static_assert(offsetof(EntryInfoBlock, modified_time) == 24);
static_assert(offsetof(EntryInfoBlock, flags) == 36);

// Extraction record for dunzipS, byte-packed like the original.
//
// kUnzipOperationGetEntryInfo fills *entry_info for the entry at
// entry_index (from 0). It fails with kDzipNoSuchEntry past the last entry
// and kDzipNameTooLong when the name does not fit; the name is returned
// exactly as stored (converted to UTF-8 when stored in the old DOS code
// page), unsafe names included.
//
// kUnzipOperationExtract extracts every entry whose whole stored name equals
// item_spec (double quotes around it are removed; no wildcards) into the
// existing folder `destination`, decrypting with `password` when decrypt is
// non-zero. An entry is written to a temporary file in the destination and
// renamed over its final name only once it was read whole and its CRC
// matched, so a failure never harms an existing file; an existing file is
// replaced, a folder never. Major status: the share of matching entries
// done; minor status: 0..100 as the current entry is read.
#pragma pack(push, 1)
struct UnzipCommandRecord {
  int32_t record_size;  // kUnzipCommandRecordSize
  int32_t operation;
  const char* archive_path;
  EntryInfoBlock* entry_info;
  const char* item_spec;
  int32_t entry_index;
  const char* destination;
  int32_t reserved_28[2];
  int32_t option_36;
  int32_t option_40;
  int32_t reserved_44;
  int32_t option_48;
  int32_t option_52;
  int32_t option_56;
  DzipStatusCallback minor_status;
  void* minor_status_user;
  DzipStatusCallback major_status;
  void* major_status_user;
  int32_t reserved_76[4];
  int32_t decrypt;
  const char* password;
  int32_t reserved_100[2];
  uint16_t sub_options;  // kUnzipSubOption*
  int32_t reserved_110[23];
};
#pragma pack(pop)

inline constexpr int32_t kZipCommandRecordSize = sizeof(ZipCommandRecord);
inline constexpr int32_t kUnzipCommandRecordSize = sizeof(UnzipCommandRecord);

static_assert(offsetof(ZipCommandRecord, operation) == 4);
static_assert(offsetof(ZipCommandRecord, archive_path) == 8);
static_assert(offsetof(UnzipCommandRecord, operation) == 4);
static_assert(offsetof(UnzipCommandRecord, archive_path) == 8);

// The 32-bit layout, which every offset of the original refers to.
static_assert(sizeof(void*) != 4 || kZipCommandRecordSize == 252);
static_assert(sizeof(void*) != 4 || offsetof(ZipCommandRecord, minor_status_user) == 28);
static_assert(sizeof(void*) != 4 || offsetof(ZipCommandRecord, compression_level) == 40);
static_assert(sizeof(void*) != 4 || offsetof(ZipCommandRecord, store_bare_names) == 76);
static_assert(sizeof(void*) != 4 || offsetof(ZipCommandRecord, option_124) == 124);
static_assert(sizeof(void*) != 4 || offsetof(ZipCommandRecord, encrypt) == 140);
static_assert(sizeof(void*) != 4 || offsetof(ZipCommandRecord, password) == 144);
static_assert(sizeof(void*) != 4 || offsetof(ZipCommandRecord, option_156) == 156);
static_assert(sizeof(void*) != 4 || kUnzipCommandRecordSize == 202);
static_assert(sizeof(void*) != 4 || offsetof(UnzipCommandRecord, entry_index) == 20);
static_assert(sizeof(void*) != 4 || offsetof(UnzipCommandRecord, destination) == 24);
static_assert(sizeof(void*) != 4 || offsetof(UnzipCommandRecord, option_36) == 36);
static_assert(sizeof(void*) != 4 || offsetof(UnzipCommandRecord, minor_status) == 60);
static_assert(sizeof(void*) != 4 || offsetof(UnzipCommandRecord, major_status_user) == 72);
static_assert(sizeof(void*) != 4 || offsetof(UnzipCommandRecord, decrypt) == 92);
static_assert(sizeof(void*) != 4 || offsetof(UnzipCommandRecord, password) == 96);
static_assert(sizeof(void*) != 4 || offsetof(UnzipCommandRecord, sub_options) == 108);
static_assert(sizeof(void*) != 4 || offsetof(UnzipCommandRecord, reserved_110) == 110);

#define DZIP_ENTRY extern "C" __attribute__((visibility("default")))

// Packs; see ZipCommandRecord. Returns a DzipResult.
DZIP_ENTRY int dzipS(ZipCommandRecord* record);
// Lists or extracts; see UnzipCommandRecord. Returns a DzipResult.
DZIP_ENTRY int dunzipS(UnzipCommandRecord* record);

#endif  // SENDWELL_PLATFORM_DZIP_COMMAND_RECORDS_H_
