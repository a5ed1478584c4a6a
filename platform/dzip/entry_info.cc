#include "platform/dzip/entry_info.h"

#include <cstring>

#include "platform/dzip/read_only_archive.h"

namespace dzip {

DzipResult GetEntryInfo(const std::string& archive_path, int64_t index, EntryInfoBlock* block) {
  ReadOnlyArchive archive;
  if (DzipResult r = archive.Open(archive_path); r != kDzipOk) return r;
  if (index < 0 || static_cast<uint64_t>(index) >= archive.entry_count()) return kDzipNoSuchEntry;
  const auto i = static_cast<uint64_t>(index);
  // A name holding a NUL is listed as libzip shows it; extraction refuses it.
  std::string name;
  archive.EntryName(i, &name);
  zip_stat_t st;
  if (zip_stat_index(archive.get(), i, 0, &st) != 0) return kDzipArchiveCorrupt;
  if (name.size() + 1 > sizeof(block->name)) return kDzipNameTooLong;

  EntryInfoBlock info{};
  info.uncompressed_size = st.valid & ZIP_STAT_SIZE ? st.size : 0;
  info.compressed_size = st.valid & ZIP_STAT_COMP_SIZE ? st.comp_size : 0;
  info.crc32 = st.valid & ZIP_STAT_CRC ? st.crc : 0;
  info.compression_method = st.valid & ZIP_STAT_COMP_METHOD ? st.comp_method : 0;
  info.encryption_method = st.valid & ZIP_STAT_ENCRYPTION_METHOD ? st.encryption_method : 0;
  info.modified_time = st.valid & ZIP_STAT_MTIME ? static_cast<int64_t>(st.mtime) : -1;
  info.entry_index = static_cast<uint32_t>(i);
  if (info.encryption_method != ZIP_EM_NONE) info.flags |= kEntryInfoEncrypted;
  if (!name.empty() && name.back() == '/') info.flags |= kEntryInfoFolder;
  std::memcpy(info.name, name.c_str(), name.size() + 1);
  *block = info;
  return kDzipOk;
}

}  // namespace dzip
