#include "platform/dzip/entry_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/dzip/dos_time.h"
#include "platform/dzip/file_io.h"
#include "platform/dzip/parallel_deflater.h"
#include "platform/dzip/pkware_encryptor.h"
#include "platform/dzip/zip_format.h"

namespace dzip {
namespace {

constexpr size_t kBufferSize = 256u << 10;

// Files from this size on get zip64 local headers: with the encryption
// header, a stored entry of this size could already overflow 32 bits.
constexpr uint64_t kZip64Threshold = 0xffff0000u;

// Such a name gets the UTF-8 flag; without it readers take the bytes for
// the old DOS code page.
bool IsNonAsciiUtf8(const std::string& s) {
  bool non_ascii = false;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = c < 0x80           ? 0
                   : (c >> 5) == 0x6  ? 1
                   : (c >> 4) == 0xe  ? 2
                   : (c >> 3) == 0x1e ? 3
                                      : 4;
    if (extra == 4 || i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    non_ascii |= extra > 0;
    i += extra + 1;
  }
  return non_ascii;
}

// One attempt at writing the entry with `method`. Sets *retry_stored when
// deflating turned out not to shrink the data; nothing else is valid then.
class EntryPass {
 public:
  EntryPass(int archive_fd, uint64_t offset, const EntrySource& source, const EntryOptions& options,
            ProgressReporter* minor)
      : fd_(archive_fd), offset_(offset), source_(source), options_(options), minor_(minor) {}

  DzipResult Run(uint16_t method, CentralEntry* entry, uint64_t* end, bool* retry_stored);

 private:
  std::string LocalHeader(uint16_t method, uint16_t flags, const DosTime& when) const;
  bool Emit(unsigned char* data, size_t size);
  // Each writes the entry's data, adding up the input's CRC and size.
  DzipResult Store(uint32_t* crc, uint64_t* read_total);
  DzipResult Deflate(uint32_t* crc, uint64_t* read_total, bool* retry_stored);

  const int fd_;
  const uint64_t offset_;
  const EntrySource& source_;
  const EntryOptions& options_;
  ProgressReporter* const minor_;
  bool zip64_ = false;
  uint64_t pos_ = 0;
  uint64_t data_size_ = 0;
  std::optional<PkwareEncryptor> encryptor_;
};

std::string EntryPass::LocalHeader(uint16_t method, uint16_t flags, const DosTime& when) const {
  std::string h;
  PutLe32(&h, kLocalHeaderSignature);
  PutLe16(&h, zip64_ ? kVersionNeededZip64 : kVersionNeededDefault);
  PutLe16(&h, flags);
  PutLe16(&h, method);
  PutLe16(&h, when.time);
  PutLe16(&h, when.date);
  PutLe32(&h, 0);  // CRC and sizes: patched or in the data descriptor
  PutLe32(&h, zip64_ ? kZip64Marker32 : 0);
  PutLe32(&h, zip64_ ? kZip64Marker32 : 0);
  PutLe16(&h, static_cast<uint16_t>(source_.name.size()));
  PutLe16(&h, zip64_ ? 20 : 0);
  h += source_.name;
  if (zip64_) {
    PutLe16(&h, kZip64ExtraId);
    PutLe16(&h, 16);
    PutLe64(&h, 0);
    PutLe64(&h, 0);
  }
  return h;
}

bool EntryPass::Emit(unsigned char* data, size_t size) {
  if (encryptor_) encryptor_->Encrypt(data, size);
  if (!WriteAt(fd_, data, size, pos_)) return false;
  pos_ += size;
  data_size_ += size;
  return true;
}

DzipResult EntryPass::Store(uint32_t* crc, uint64_t* read_total) {
  const uint64_t expected_size = static_cast<uint64_t>(source_.st.st_size);
  std::vector<unsigned char> in(kBufferSize);
  for (;;) {
    const long long n = ReadUpTo(source_.fd, in.data(), in.size());
    if (n < 0) return kDzipCannotReadInput;
    if (n == 0) return kDzipOk;
    const size_t got = static_cast<size_t>(n);
    *crc = static_cast<uint32_t>(crc32_z(*crc, in.data(), got));
    *read_total += got;
    if (!zip64_ && *read_total >= kZip64Threshold) return kDzipCannotReadInput;
    if (!Emit(in.data(), got)) return kDzipCannotWriteOutput;
    if (!minor_->ReportBytes(*read_total, expected_size)) return kDzipAborted;
  }
}

// Reads ahead while the deflater's workers are busy; everything the caller
// can see (writes, encryption, callbacks) stays on this thread and in order.
// Progress counts input whose output is written.
DzipResult EntryPass::Deflate(uint32_t* crc, uint64_t* read_total, bool* retry_stored) {
  const uint64_t expected_size = static_cast<uint64_t>(source_.st.st_size);
  const uint64_t blocks = expected_size / kDeflateBlockSize + 1;
  ParallelDeflater deflater(options_.level,
                            static_cast<int>(std::min<uint64_t>(DeflateThreads(), blocks)));
  uint64_t written = 0;
  bool probed = expected_size <= kStoreProbeBytes;
  bool read_all = false;
  while (!read_all || deflater.in_flight() > 0) {
    // Nothing past the probe is read before the probe decides: for data
    // that will be stored the workers would deflate it for nothing.
    while (!read_all && deflater.in_flight() < deflater.capacity() &&
           (probed || *read_total < kStoreProbeBytes)) {
      const long long n = ReadUpTo(source_.fd, deflater.NextInput(), kDeflateBlockSize);
      if (n < 0) return kDzipCannotReadInput;
      const size_t got = static_cast<size_t>(n);
      *read_total += got;
      if (!zip64_ && *read_total >= kZip64Threshold) return kDzipCannotReadInput;
      read_all = got < kDeflateBlockSize;
      deflater.Submit(got, read_all);
    }
    const ParallelDeflater::Block block = deflater.Next();
    if (block.result != kDzipOk) return block.result;
    if (!Emit(block.data, block.size)) return kDzipCannotWriteOutput;
    *crc = static_cast<uint32_t>(
        crc32_combine(*crc, block.crc, static_cast<z_off_t>(block.input_size)));
    written += block.input_size;
    if (!probed && written >= kStoreProbeBytes) {
      probed = true;
      if (data_size_ >= written) {
        *retry_stored = true;
        return kDzipOk;
      }
    }
    if (!minor_->ReportBytes(written, expected_size)) return kDzipAborted;
  }
  if (data_size_ >= written) *retry_stored = true;
  return kDzipOk;
}

DzipResult EntryPass::Run(uint16_t method, CentralEntry* entry, uint64_t* end, bool* retry_stored) {
  *retry_stored = false;
  const uint64_t expected_size = static_cast<uint64_t>(source_.st.st_size);
  const bool encrypt = !options_.password.empty();
  zip64_ = expected_size >= kZip64Threshold;
  const DosTime when = ToDosTime(source_.st.st_mtime);
  uint16_t flags = 0;
  if (encrypt) flags |= kFlagEncrypted | kFlagDataDescriptor;
  if (method == kMethodDeflate && options_.level >= 8) flags |= kFlagDeflateMaximum;
  if (IsNonAsciiUtf8(source_.name)) flags |= kFlagUtf8Name;

  const std::string header = LocalHeader(method, flags, when);
  if (!WriteAt(fd_, header.data(), header.size(), offset_)) return kDzipCannotWriteOutput;
  pos_ = offset_ + header.size();
  data_size_ = 0;
  if (encrypt) {
    encryptor_.emplace(options_.password);
    const std::string check = encryptor_->Header(static_cast<uint8_t>(when.time >> 8));
    if (!WriteAt(fd_, check.data(), check.size(), pos_)) return kDzipCannotWriteOutput;
    pos_ += check.size();
  }
  uint32_t crc = static_cast<uint32_t>(crc32_z(0, nullptr, 0));
  uint64_t read_total = 0;
  const DzipResult r = method == kMethodDeflate ? Deflate(&crc, &read_total, retry_stored)
                                                : Store(&crc, &read_total);
  if (r != kDzipOk || *retry_stored) return r;

  const uint64_t compressed = data_size_ + (encrypt ? kPkwareHeaderSize : 0);
  if (encrypt) {
    std::string descriptor;
    PutLe32(&descriptor, kDataDescriptorSignature);
    PutLe32(&descriptor, crc);
    if (zip64_) {
      PutLe64(&descriptor, compressed);
      PutLe64(&descriptor, read_total);
    } else {
      PutLe32(&descriptor, static_cast<uint32_t>(compressed));
      PutLe32(&descriptor, static_cast<uint32_t>(read_total));
    }
    if (!WriteAt(fd_, descriptor.data(), descriptor.size(), pos_)) return kDzipCannotWriteOutput;
    pos_ += descriptor.size();
  } else {
    std::string fields;
    PutLe32(&fields, crc);
    if (!zip64_) {
      PutLe32(&fields, static_cast<uint32_t>(compressed));
      PutLe32(&fields, static_cast<uint32_t>(read_total));
    }
    std::string sizes64;
    PutLe64(&sizes64, read_total);
    PutLe64(&sizes64, compressed);
    const uint64_t sizes64_at = offset_ + kLocalHeaderSize + source_.name.size() + 4;
    if (!WriteAt(fd_, fields.data(), fields.size(), offset_ + 14) ||
        (zip64_ && !WriteAt(fd_, sizes64.data(), sizes64.size(), sizes64_at))) {
      return kDzipCannotWriteOutput;
    }
  }

  entry->name = source_.name;
  entry->flags = flags;
  entry->method = method;
  entry->dos_time = when.time;
  entry->dos_date = when.date;
  entry->crc = crc;
  entry->compressed_size = compressed;
  entry->uncompressed_size = read_total;
  entry->local_header_offset = offset_;
  entry->external_attributes = static_cast<uint32_t>(source_.st.st_mode & 0xffff) << 16;
  entry->zip64_local_header = zip64_;
  *end = pos_;
  return minor_->Report(100) ? kDzipOk : kDzipAborted;
}

}  // namespace

DzipResult WriteEntry(int archive_fd, uint64_t offset, const EntrySource& source,
                      const EntryOptions& options, ProgressReporter* minor, CentralEntry* entry,
                      uint64_t* end) {
  if (!minor->Report(0)) return kDzipAborted;
  bool retry_stored = false;
  if (options.level > 0) {
    EntryPass pass(archive_fd, offset, source, options, minor);
    if (DzipResult r = pass.Run(kMethodDeflate, entry, end, &retry_stored); r != kDzipOk) return r;
    if (!retry_stored) return kDzipOk;
    if (lseek(source.fd, 0, SEEK_SET) != 0) return kDzipCannotReadInput;
  }
  EntryPass pass(archive_fd, offset, source, options, minor);
  if (DzipResult r = pass.Run(kMethodStore, entry, end, &retry_stored); r != kDzipOk) return r;
  return kDzipOk;
}

}  // namespace dzip
