// The bridge's reading of a browser's input on arbitrary bytes: frames
// decoded in pieces of any size, each message handed to a session. Nothing
// crashes, the same bytes decode to the same messages however they are
// split, and every message the session sends is JSON a browser takes.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/bridge_session.h"
#include "bridge/native_message.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::vector<std::string> Decode(std::string_view bytes, size_t piece) {
  MessageDecoder decoder;
  std::vector<std::string> messages;
  std::string body;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Append(bytes.substr(at, piece));
    MessageDecoder::Result result;
    while ((result = decoder.Next(&body)) == MessageDecoder::Result::kMessage) {
      messages.push_back(body);
    }
    if (result == MessageDecoder::Result::kTooLong) break;
  }
  return messages;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No registry: a create finds no class, and no answer is remembered.
  setenv("SENDWELL_REGISTRY", "/nonexistent/sendwell-fuzz/registry", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 16 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> messages = Decode(bytes, piece);
  FUZZ_CHECK(messages == Decode(bytes, bytes.size() + 1));
  BridgeSession session([](const std::string& body) {
    FUZZ_CHECK(body.size() <= kMaxMessageBytes);
    FUZZ_CHECK(!nlohmann::json::parse(body, nullptr, false).is_discarded());
    return true;
  });
  for (const std::string& message : messages) session.Handle(message);
  return 0;
}
