#include "server/archive_builder.h"

#include <unistd.h>

#include "server/scratch_file.h"
#include "server/zip_archive.h"
#include "src/upload/derive_password.h"

namespace sendwell_server {

bool BuildDownloadArchive(const std::vector<DownloadItem>& items, const std::string& scratch_dir,
                          const std::string& out_path, std::string* error) {
  // libzip reads every source when the outer archive closes, so the inner
  // archives live until then.
  std::vector<ScratchFile> inner(items.size());
  ZipWriter outer;
  if (!outer.Create(out_path, error)) return false;
  time_t now = time(nullptr);
  for (size_t i = 0; i < items.size(); ++i) {
    const DownloadItem& item = items[i];
    // The name is stored as uploaded; the control derives the password
    // from it as it decodes it, which differs when it is not UTF-8.
    char password[kDerivedPasswordLength + 1];
    DerivePassword(NameAsReadersDecodeIt(item.name), password);
    if (password[0] == '\0') {
      *error = "no password can be derived from the name of document " + std::to_string(i);
      return false;
    }
    if (!inner[i].Create(scratch_dir, "inner-", error)) return false;
    inner[i].Close();
    // libzip writes through a file of its own and renames it over ours.
    ZipWriter writer;
    if (!writer.Create(inner[i].path(), error) ||
        !writer.AddFile(item.name, item.source_path, ZipWriter::Method::kDeflate, password,
                        item.mtime, error) ||
        !writer.Close(error) ||
        !outer.AddFile(std::to_string(i) + ".z", inner[i].path(), ZipWriter::Method::kStore,
                       nullptr, now, error)) {
      return false;
    }
  }
  if (!outer.Close(error)) {
    unlink(out_path.c_str());
    return false;
  }
  return true;
}

}  // namespace sendwell_server
