// The service's form decoder on arbitrary bodies: it never crashes, and a
// value encoded back and decoded again is the value.
#include <cstdint>
#include <string>

#include "server/form_decoder.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string Encode(const std::string& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  sendwell_server::FormFields fields = sendwell_server::DecodeForm(body);
  (void)sendwell_server::FormValue(fields, "acct");
  std::string round = sendwell_server::DecodeFormComponent(Encode(body));
  FUZZ_CHECK(round == body);
  return 0;
}
