// The locate reply on arbitrary lines: whatever the service answers, the
// download fetches an https URL on the configured domain and names its
// local archive with a bare file name that fits the buffers.
#include <cstdint>
#include <string>

#include "platform/shell/file_name.h"
#include "platform/shell/file_system.h"
#include "src/download/file_reference.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  FileReference reference;
  std::string report;
  ReplyKind kind = ParseLocateReply(line, "docs.example", &reference, &report);
  if (kind == ReplyKind::kReference) {
    FUZZ_CHECK(reference.url.rfind("https://docs.example", 0) == 0);
    FUZZ_CHECK(reference.url.size() < kMaxPath);
    FUZZ_CHECK(IsBareFileName(reference.localName));
    FUZZ_CHECK(reference.path.find('\\') == std::string::npos);
    for (char c : reference.url) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
  } else if (kind == ReplyKind::kError) {
    FUZZ_CHECK(!line.empty() && line[0] == '$');
  } else if (kind == ReplyKind::kUnusable) {
    FUZZ_CHECK(!report.empty());  // the person is told what is wrong
  }
  return 0;
}
