// The parts of the zip file format the packer writes and the appender reads:
// record signatures and fixed sizes, flag bits, zip64 limits, and
// little-endian field access. Plain constants and inline helpers, no state.
#ifndef SENDWELL_PLATFORM_DZIP_ZIP_FORMAT_H_
#define SENDWELL_PLATFORM_DZIP_ZIP_FORMAT_H_

#include <cstdint>
#include <string>

namespace dzip {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr uint32_t kEndOfCentralDirSignature = 0x06054b50;
inline constexpr uint32_t kZip64EndOfCentralDirSignature = 0x06064b50;
inline constexpr uint32_t kZip64EndLocatorSignature = 0x07064b50;

inline constexpr uint32_t kLocalHeaderSize = 30;
inline constexpr uint32_t kCentralHeaderSize = 46;
inline constexpr uint32_t kEndOfCentralDirSize = 22;
inline constexpr uint32_t kZip64EndOfCentralDirSize = 56;
inline constexpr uint32_t kZip64EndLocatorSize = 20;
inline constexpr uint32_t kMaxCommentSize = 0xffff;

inline constexpr uint16_t kZip64ExtraId = 0x0001;

inline constexpr uint16_t kMethodStore = 0;
inline constexpr uint16_t kMethodDeflate = 8;

inline constexpr uint16_t kFlagEncrypted = 1u << 0;
inline constexpr uint16_t kFlagDeflateMaximum = 1u << 1;
// CRC and sizes follow the data; the encryption check byte is then taken
// from the modification time, which lets CRC, deflate and encryption share
// one pass over the input.
inline constexpr uint16_t kFlagDataDescriptor = 1u << 3;
inline constexpr uint16_t kFlagUtf8Name = 1u << 11;

// "Version needed to extract": 2.0 for deflate and encryption, 4.5 for zip64.
inline constexpr uint16_t kVersionNeededDefault = 20;
inline constexpr uint16_t kVersionNeededZip64 = 45;
// "Version made by": Unix host, so readers restore the permission bits.
inline constexpr uint16_t kVersionMadeBy = (3u << 8) | 63u;

// A 32-bit or 16-bit field holding this value is stored in the zip64 records.
inline constexpr uint32_t kZip64Marker32 = 0xffffffffu;
inline constexpr uint16_t kZip64Marker16 = 0xffffu;

inline constexpr uint32_t kPkwareHeaderSize = 12;

inline void PutLe16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xff));
  out->push_back(static_cast<char>(v >> 8));
}

inline void PutLe32(std::string* out, uint32_t v) {
  PutLe16(out, static_cast<uint16_t>(v & 0xffff));
  PutLe16(out, static_cast<uint16_t>(v >> 16));
}

inline void PutLe64(std::string* out, uint64_t v) {
  PutLe32(out, static_cast<uint32_t>(v & 0xffffffffu));
  PutLe32(out, static_cast<uint32_t>(v >> 32));
}

inline uint16_t GetLe16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t GetLe32(const unsigned char* p) {
  return GetLe16(p) | (static_cast<uint32_t>(GetLe16(p + 2)) << 16);
}

inline uint64_t GetLe64(const unsigned char* p) {
  return GetLe32(p) | (static_cast<uint64_t>(GetLe32(p + 4)) << 32);
}

}  // namespace dzip

#endif  // SENDWELL_PLATFORM_DZIP_ZIP_FORMAT_H_
