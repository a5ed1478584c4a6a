#include "bench/pack/archive_check.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "bench/support/child_process.h"
#include "src/upload/derive_password.h"

namespace bench {

namespace {

// Traditional PKWARE encryption puts this header before the data.
constexpr long long kEncryptionHeader = 12;
constexpr char kCommandEntry[] = "CMDFILE";

using Archive = std::unique_ptr<zip_t, void (*)(zip_t*)>;

Archive Open(const std::string& path, std::string* problem) {
  int error = 0;
  Archive archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), zip_discard);
  if (!archive) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    *problem = path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
  }
  return archive;
}

std::string BareName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Entry `index` read into `out` (a string when out is null).
bool ReadEntry(zip_t* archive, zip_uint64_t index, FILE* out, std::string* text) {
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entry(zip_fopen_index(archive, index, 0),
                                                          zip_fclose);
  if (!entry) return false;
  char buffer[1 << 16];
  zip_int64_t n;
  while ((n = zip_fread(entry.get(), buffer, sizeof buffer)) > 0) {
    if (out != nullptr) {
      if (fwrite(buffer, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return false;
    } else {
      text->append(buffer, static_cast<size_t>(n));
    }
  }
  return n == 0;
}

bool CheckInner(zip_t* outer, zip_uint64_t index, const Document& document,
                const std::string& scratch, ArchiveFacts* facts, std::string* problem) {
  const std::string copy = scratch + "/inner.z";
  const std::string name = BareName(document.path);
  const std::string where = std::to_string(index) + ".z: ";
  {
    std::unique_ptr<FILE, int (*)(FILE*)> out(fopen(copy.c_str(), "wb"), fclose);
    if (!out || !ReadEntry(outer, index, out.get(), nullptr)) {
      *problem = where + "cannot be read from the outer archive";
      return false;
    }
  }
  bool ok = false;
  {
    Archive inner = Open(copy, problem);
    zip_stat_t st;
    if (!inner) {
      *problem = where + *problem;
    } else if (zip_get_num_entries(inner.get(), 0) != 1 ||
               zip_stat_index(inner.get(), 0, 0, &st) != 0) {
      *problem = where + "does not hold exactly one entry";
    } else if (name != st.name || st.size != document.size) {
      *problem = where + "holds " + st.name + " of " + std::to_string(st.size) + " bytes, not " +
                 name + " of " + std::to_string(document.size);
    } else if (st.encryption_method != ZIP_EM_TRAD_PKWARE) {
      *problem = where + name + " is not encrypted";
    } else if (static_cast<long long>(st.comp_size) >
               static_cast<long long>(st.size) + kEncryptionHeader) {
      *problem = where + name + " grew from " + std::to_string(st.size) + " to " +
                 std::to_string(st.comp_size) + " bytes";
    } else {
      facts->largest_inner_growth =
          std::max(facts->largest_inner_growth,
                   static_cast<long long>(st.comp_size) - static_cast<long long>(st.size));
      ok = true;
    }
  }
  if (ok) {
    char password[kDerivedPasswordLength + 1];
    DerivePassword(name, password);
    ok = RunTool({"unzip", "-tqq", "-P", password, copy}).ok();
    if (!ok) *problem = where + "Info-ZIP cannot test " + name + " with its derived password";
  }
  unlink(copy.c_str());
  return ok;
}

}  // namespace

bool CheckUploadArchive(const std::string& outer_path, const std::vector<Document>& documents,
                        const std::string& command_file, const std::string& scratch,
                        ArchiveFacts* facts, std::string* problem) {
  Archive outer = Open(outer_path, problem);
  if (!outer) return false;
  const zip_int64_t count = zip_get_num_entries(outer.get(), 0);
  if (count != static_cast<zip_int64_t>(documents.size() + 1)) {
    *problem = "the outer archive has " + std::to_string(count) + " entries, not " +
               std::to_string(documents.size() + 1);
    return false;
  }
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const bool last = i + 1 == static_cast<zip_uint64_t>(count);
    const std::string expected = last ? kCommandEntry : std::to_string(i) + ".z";
    zip_stat_t st;
    if (zip_stat_index(outer.get(), i, 0, &st) != 0 || expected != st.name) {
      *problem = "outer entry " + std::to_string(i) + " is not " + expected;
      return false;
    }
    if (st.encryption_method != ZIP_EM_NONE) {
      *problem = "outer entry " + expected + " is encrypted";
      return false;
    }
    if (st.comp_size > st.size) {
      *problem = "outer entry " + expected +
                 " is larger than its input: " + std::to_string(st.comp_size) + " bytes for " +
                 std::to_string(st.size);
      return false;
    }
    (st.comp_method == ZIP_CM_STORE ? facts->stored : facts->deflated) += 1;
    if (last) {
      std::string text;
      std::ifstream in(command_file, std::ios::binary);
      std::stringstream original;
      original << in.rdbuf();
      if (!ReadEntry(outer.get(), i, nullptr, &text) || text != original.str()) {
        *problem = "CMDFILE differs from the command file";
        return false;
      }
    } else if (!CheckInner(outer.get(), i, documents[i], scratch, facts, problem)) {
      return false;
    }
  }
  return true;
}

}  // namespace bench
