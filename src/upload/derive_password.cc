/*
 * Derives a 17-letter password from a file name: the last path part, trimmed of blanks and quotes,
 * is repeated cyclically to 17 signed bytes, then a running value a picks each letter from
 * kAlphabet and is updated from the letter it picked.
 */
#include "src/upload/derive_password.h"

#include <cstdint>
#include <cstdlib>
#include <string>

const char kBuiltInPassword[] = "Q470635Q";

namespace {

// Our own order of the 52 ASCII letters.
constexpr char kAlphabet[] = "BlEMjZHrybLaWqeUtcCDgJvmVkPhzNQwxYuOdXIFAniofpsKGSTR";
static_assert(sizeof kAlphabet - 1 == 52);

constexpr int32_t kModulus = 4094;

// Characters count as signed bytes; only ASCII letters change case.
int8_t Lower(int8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<int8_t>(c - 'A' + 'a') : c; }
int8_t Upper(int8_t c) { return c >= 'a' && c <= 'z' ? static_cast<int8_t>(c - 'a' + 'A') : c; }

bool IsTrimmed(char c) { return c == ' ' || c == '"'; }

}  // namespace

void DerivePassword(std::string_view name, char* out) {
  size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  while (!name.empty() && IsTrimmed(name.back())) name.remove_suffix(1);
  while (!name.empty() && IsTrimmed(name.front())) name.remove_prefix(1);
  if (name.empty()) {
    out[0] = '\0';
    return;
  }
  int8_t s[kDerivedPasswordLength];
  for (size_t i = 0; i < kDerivedPasswordLength; ++i) {
    // A name shorter than 17 bytes repeats: "x" gives seventeen 'x', "abc" gives "abcabcabc…".
    s[i] = static_cast<int8_t>(name[i % name.size()]);
  }
  int32_t a = static_cast<int32_t>(Lower(s[16])) * static_cast<int32_t>(Lower(s[0]));
  size_t k = 8;
  for (size_t i = 0; i < kDerivedPasswordLength; ++i) {
    // k runs 8..16 then 0..7, so u reads s[8] down to s[0], then s[16] down to s[9]; Upper here
    // and Lower elsewhere make letter case irrelevant.
    int32_t u = static_cast<uint8_t>(Upper(s[16 - k]));
    int32_t d = static_cast<uint8_t>(Lower(s[i]));
    int32_t x = (u + d) ^ a;
    out[i] = kAlphabet[std::abs(x) % 52];
    // C++ '%' keeps the dividend's sign, as the derivation requires.
    a = ((d - static_cast<uint8_t>(out[i])) * a) % kModulus + 1;
    k = (k + 1) % kDerivedPasswordLength;
  }
  out[kDerivedPasswordLength] = '\0';
}
