#include "platform/dzip/central_directory.h"

#include <algorithm>

#include "platform/dzip/file_io.h"
#include "platform/dzip/zip_format.h"

namespace dzip {
namespace {

// Position of the classic end record: the last signature whose comment
// length reaches exactly to the end of the file.
bool FindEndRecord(const std::vector<unsigned char>& buf, uint64_t buf_offset, uint64_t file_size,
                   size_t* at) {
  if (buf.size() < kEndOfCentralDirSize) return false;
  for (size_t i = buf.size() - kEndOfCentralDirSize + 1; i-- > 0;) {
    const unsigned char* p = buf.data() + i;
    if (GetLe32(p) != kEndOfCentralDirSignature) continue;
    if (buf_offset + i + kEndOfCentralDirSize + GetLe16(p + 20) == file_size) {
      *at = i;
      return true;
    }
  }
  return false;
}

}  // namespace

DzipResult ReadCentralDirectory(int fd, uint64_t file_size, CentralDirectory* out) {
  const uint64_t search =
      std::min<uint64_t>(file_size, kEndOfCentralDirSize + kMaxCommentSize + kZip64EndLocatorSize);
  const uint64_t search_offset = file_size - search;
  std::vector<unsigned char> buf(search);
  if (!ReadAt(fd, buf.data(), buf.size(), search_offset)) return kDzipArchiveCorrupt;
  size_t at;
  if (!FindEndRecord(buf, search_offset, file_size, &at)) return kDzipArchiveCorrupt;

  const unsigned char* end = buf.data() + at;
  const uint64_t end_offset = search_offset + at;
  if (GetLe16(end + 4) != 0 || GetLe16(end + 6) != 0 || GetLe16(end + 8) != GetLe16(end + 10)) {
    return kDzipArchiveCorrupt;  // split over several disks
  }
  uint64_t count = GetLe16(end + 10);
  uint64_t size = GetLe32(end + 12);
  uint64_t offset = GetLe32(end + 16);
  uint64_t directory_end = end_offset;

  const bool has_locator = at >= kZip64EndLocatorSize &&
                           GetLe32(end - kZip64EndLocatorSize) == kZip64EndLocatorSignature;
  if (has_locator) {
    const unsigned char* locator = end - kZip64EndLocatorSize;
    const uint64_t record_offset = GetLe64(locator + 8);
    if (GetLe32(locator + 4) != 0 || GetLe32(locator + 16) != 1 ||
        record_offset + kZip64EndOfCentralDirSize > end_offset - kZip64EndLocatorSize) {
      return kDzipArchiveCorrupt;
    }
    unsigned char record[kZip64EndOfCentralDirSize];
    if (!ReadAt(fd, record, sizeof(record), record_offset)) return kDzipArchiveCorrupt;
    if (GetLe32(record) != kZip64EndOfCentralDirSignature ||
        record_offset + 12 + GetLe64(record + 4) != end_offset - kZip64EndLocatorSize ||
        GetLe32(record + 16) != 0 || GetLe32(record + 20) != 0 ||
        GetLe64(record + 24) != GetLe64(record + 32)) {
      return kDzipArchiveCorrupt;
    }
    count = GetLe64(record + 32);
    size = GetLe64(record + 40);
    offset = GetLe64(record + 48);
    directory_end = record_offset;
  } else if (count == kZip64Marker16 || size == kZip64Marker32 || offset == kZip64Marker32) {
    return kDzipArchiveCorrupt;
  }

  if (offset > directory_end || directory_end - offset != size) return kDzipArchiveCorrupt;
  if (size > kDzipMaxCentralDirectoryBytes) return kDzipArchiveTooLarge;
  if (count > size / kCentralHeaderSize) return kDzipArchiveCorrupt;

  out->offset = offset;
  out->size = size;
  out->entry_count = count;
  out->tail.resize(file_size - offset);
  if (!ReadAt(fd, out->tail.data(), out->tail.size(), offset)) return kDzipArchiveCorrupt;
  out->comment = out->tail.substr(out->tail.size() - GetLe16(end + 20));

  const auto* records = reinterpret_cast<const unsigned char*>(out->tail.data());
  uint64_t pos = 0;
  out->names.clear();
  for (uint64_t i = 0; i < count; ++i) {
    if (size - pos < kCentralHeaderSize) return kDzipArchiveCorrupt;
    const unsigned char* p = records + pos;
    if (GetLe32(p) != kCentralHeaderSignature) return kDzipArchiveCorrupt;
    const uint64_t name_size = GetLe16(p + 28);
    const uint64_t record_size = kCentralHeaderSize + name_size + GetLe16(p + 30) + GetLe16(p + 32);
    if (size - pos < record_size) return kDzipArchiveCorrupt;
    out->names.emplace_back(reinterpret_cast<const char*>(p + kCentralHeaderSize), name_size);
    pos += record_size;
  }
  if (pos != size) return kDzipArchiveCorrupt;
  return kDzipOk;
}

std::string EncodeCentralHeader(const CentralEntry& e) {
  std::string zip64;
  auto field32 = [&zip64](uint64_t v) -> uint32_t {
    if (v < kZip64Marker32) return static_cast<uint32_t>(v);
    PutLe64(&zip64, v);
    return kZip64Marker32;
  };
  // The zip64 extra holds the fields that overflow, in this order.
  const uint32_t uncompressed = field32(e.uncompressed_size);
  const uint32_t compressed = field32(e.compressed_size);
  const uint32_t offset = field32(e.local_header_offset);
  std::string extra;
  if (!zip64.empty()) {
    PutLe16(&extra, kZip64ExtraId);
    PutLe16(&extra, static_cast<uint16_t>(zip64.size()));
    extra += zip64;
  }
  const bool needs_zip64 = e.zip64_local_header || !zip64.empty();

  std::string out;
  PutLe32(&out, kCentralHeaderSignature);
  PutLe16(&out, kVersionMadeBy);
  PutLe16(&out, needs_zip64 ? kVersionNeededZip64 : kVersionNeededDefault);
  PutLe16(&out, e.flags);
  PutLe16(&out, e.method);
  PutLe16(&out, e.dos_time);
  PutLe16(&out, e.dos_date);
  PutLe32(&out, e.crc);
  PutLe32(&out, compressed);
  PutLe32(&out, uncompressed);
  PutLe16(&out, static_cast<uint16_t>(e.name.size()));
  PutLe16(&out, static_cast<uint16_t>(extra.size()));
  PutLe16(&out, 0);  // comment
  PutLe16(&out, 0);  // disk
  PutLe16(&out, 0);  // internal attributes
  PutLe32(&out, e.external_attributes);
  PutLe32(&out, offset);
  out += e.name;
  out += extra;
  return out;
}

std::string EncodeEndRecords(uint64_t entry_count, uint64_t cd_offset, uint64_t cd_size,
                             const std::string& comment) {
  const bool zip64 =
      entry_count >= kZip64Marker16 || cd_size >= kZip64Marker32 || cd_offset >= kZip64Marker32;
  std::string out;
  if (zip64) {
    const uint64_t record_offset = cd_offset + cd_size;
    PutLe32(&out, kZip64EndOfCentralDirSignature);
    PutLe64(&out, kZip64EndOfCentralDirSize - 12);
    PutLe16(&out, kVersionMadeBy);
    PutLe16(&out, kVersionNeededZip64);
    PutLe32(&out, 0);  // this disk
    PutLe32(&out, 0);  // disk of the central directory
    PutLe64(&out, entry_count);
    PutLe64(&out, entry_count);
    PutLe64(&out, cd_size);
    PutLe64(&out, cd_offset);
    PutLe32(&out, kZip64EndLocatorSignature);
    PutLe32(&out, 0);
    PutLe64(&out, record_offset);
    PutLe32(&out, 1);  // disks in all
  }
  const uint16_t count16 =
      entry_count >= kZip64Marker16 ? kZip64Marker16 : static_cast<uint16_t>(entry_count);
  PutLe32(&out, kEndOfCentralDirSignature);
  PutLe16(&out, 0);
  PutLe16(&out, 0);
  PutLe16(&out, count16);
  PutLe16(&out, count16);
  PutLe32(&out, cd_size >= kZip64Marker32 ? kZip64Marker32 : static_cast<uint32_t>(cd_size));
  PutLe32(&out, cd_offset >= kZip64Marker32 ? kZip64Marker32 : static_cast<uint32_t>(cd_offset));
  PutLe16(&out, static_cast<uint16_t>(comment.size()));
  out += comment;
  return out;
}

}  // namespace dzip
