// dunzipS on arbitrary bytes as an archive: listing every entry and
// extracting it, with and without a password, never writes anything but
// plain files with bare names into the destination, and never crashes.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/dzip/command_records.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Workspace {
  std::string root;
  std::string archive;
  std::string out;
  Workspace() {
    const char* tmp = getenv("TMPDIR");
    root = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_dunzip.XXXXXX";
    FUZZ_CHECK(mkdtemp(root.data()) != nullptr);
    archive = root + "/input.zip";
    out = root + "/out";
    FUZZ_CHECK(mkdir(out.c_str(), 0700) == 0);
  }
};

// Everything under `folder` is a plain file with a bare name; it is emptied.
void CheckAndEmpty(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  FUZZ_CHECK(dir != nullptr);
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    FUZZ_CHECK(lstat(path.c_str(), &st) == 0);
    FUZZ_CHECK(S_ISREG(st.st_mode));
    unlink(path.c_str());
  }
  closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workspace ws;
  int fd = open(ws.archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
  close(fd);

  for (int32_t index = 0; index < 16; ++index) {
    EntryInfoBlock info;
    memset(&info, 0xAB, sizeof info);
    UnzipCommandRecord list{};
    list.record_size = kUnzipCommandRecordSize;
    list.operation = kUnzipOperationGetEntryInfo;
    list.archive_path = ws.archive.c_str();
    list.entry_info = &info;
    list.entry_index = index;
    if (dunzipS(&list) != kDzipOk) break;
    FUZZ_CHECK(memchr(info.name, '\0', sizeof info.name) != nullptr);
    std::string spec = std::string("\"") + info.name + "\"";
    for (int pass = 0; pass < 2; ++pass) {
      UnzipCommandRecord extract{};
      extract.record_size = kUnzipCommandRecordSize;
      extract.operation = kUnzipOperationExtract;
      extract.archive_path = ws.archive.c_str();
      extract.item_spec = spec.c_str();
      extract.destination = ws.out.c_str();
      extract.decrypt = pass;
      extract.password = pass ? "Q470635Q" : nullptr;
      dunzipS(&extract);
      CheckAndEmpty(ws.out);
    }
  }
  // Nothing beside the archive and the destination appeared.
  DIR* dir = opendir(ws.root.c_str());
  int entries = 0;
  while (dirent* e = readdir(dir)) entries += e->d_name[0] != '.';
  closedir(dir);
  FUZZ_CHECK(entries == 2);
  return 0;
}
