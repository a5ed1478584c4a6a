// DerivePassword on arbitrary names: 17 letters (or none for a name that is
// only blanks and quotes), the same for the name in other letter case and
// for the name behind a folder.
#include <cctype>
#include <cstdint>
#include <string>

#include "src/upload/derive_password.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  char out[kDerivedPasswordLength + 1];
  DerivePassword(name, out);
  std::string password = out;
  FUZZ_CHECK(password.empty() || password.size() == kDerivedPasswordLength);
  for (char c : password) FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));

  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  char again[kDerivedPasswordLength + 1];
  DerivePassword(upper, again);
  FUZZ_CHECK(password == again);
  DerivePassword("\"/some folder/" + name + "\"", again);
  if (name.find_first_of("/\\") == std::string::npos && name.find('"') == std::string::npos) {
    FUZZ_CHECK(password == again);
  }
  return 0;
}
