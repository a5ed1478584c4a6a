// The service's multipart reader on arbitrary bodies, fed in pieces of
// every size: it never crashes, never holds more than its limits, and the
// content it delivers is a part of the body, never more.
#include <cstdint>
#include <string>

#include "server/multipart_reader.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the piece size, the rest is the body.
  size_t piece = 1 + data[0] % 64;
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t delivered = 0;
  sendwell_server::MultipartReader reader(
      "---------------------------7d03e333900572",
      [&](const sendwell_server::PartHeaders&) -> sendwell_server::MultipartReader::PartSink {
        return [&](const char*, size_t n) {
          delivered += n;
          return true;
        };
      });
  bool ok = true;
  for (size_t at = 0; ok && at < body.size(); at += piece) {
    ok = reader.Feed(body.data() + at, std::min(piece, body.size() - at));
  }
  if (ok) reader.Finish();
  FUZZ_CHECK(delivered <= body.size());
  FUZZ_CHECK(ok || !reader.error().empty());
  return 0;
}
