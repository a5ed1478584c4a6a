// Pinned passwords. The service links the same derivation, so a change in
// it would pass every round trip and still leave every stored archive
// unreadable; these values were worked out from the derivation's steps,
// not taken from this code.
#include "src/upload/derive_password.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Password(const std::string& name) {
  char out[kDerivedPasswordLength + 1];
  DerivePassword(name, out);
  return out;
}

TEST(DerivePasswordTest, GivesThePinnedPasswords) {
  struct Case {
    const char* why;
    std::string name;
    const char* password;
  } cases[] = {
      {"short name, repeated to 17", "x", "VRoLYxlqdnrozbaeM"},
      {"letters only, exactly 17", "abcdefghijklmnopq", "rWZElfUNqioGFfEBE"},
      {"longer than 17, capitals", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "rWZElfUNqioGFfEBE"},
      {"two-byte UTF-8 (signed bytes)", "M\xC3\xBCller Bericht.pdf", "RvQseHBslBBstDfoF"},
      {"starts with a non-ASCII byte", "\xC3\xA9t\xC3\xA9.txt", "qVGWnmRAwzZXbHwqG"},
      {"three-byte UTF-8 only",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE6\x9B\xB8.txt",
       "TIQcjFfATFktOAyQg"},
      {"bytes 0x80 and above", "\xFF\xFE\x80.bin", "czcRarOJvcAVuglai"},
      {"quoted long path",
       "\"/home/user/My Files/Quarterly Report 2026 - final version (signed).pdf\"",
       "vzFuEIvIAFlCuUeCU"},
      {"backslash path", "C:\\Users\\anna\\Documents\\invoice-1042.csv", "DmizqKxnkAHgZzcSS"},
      {"both separators, the later one counts", "/srv/share\\mixed/separators\\last.name.txt",
       "NJLlwzmmghfeWnILf"},
      {"blanks and quotes mixed at both ends", "  \"  quoted name.txt  \" ", "hoLuDGCqkYqmzFloN"},
      {"nothing after the last separator", "dir\\sub/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Password(c.name), c.password) << c.why;
}

}  // namespace
