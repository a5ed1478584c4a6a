// Native messaging frames: what a browser and its native host exchange on
// the host's standard input and output. Each message is a 4-byte length in
// the machine's byte order followed by that many bytes (UTF-8 JSON).
//
// MessageDecoder takes the bytes as they arrive, in pieces of any size, and
// gives back whole messages in order. A length over kMaxMessageBytes is
// refused without waiting for its body: the stream cannot be trusted after
// it, so the decoder stays failed. Reading and writing the file descriptors
// is the caller's; EncodeMessage frames one message for writing.
#ifndef SENDWELL_BRIDGE_NATIVE_MESSAGE_H_
#define SENDWELL_BRIDGE_NATIVE_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Browsers drop a host that sends more than 1 MiB at once; no request of a
// page comes near it either.
constexpr size_t kMaxMessageBytes = 1024 * 1024;

class MessageDecoder {
 public:
  enum class Result { kMessage, kNeedMore, kTooLong };

  void Append(std::string_view bytes);
  // The next whole message into `body`; kNeedMore until one has arrived;
  // kTooLong, now and ever after, once a length over the limit was read.
  Result Next(std::string* body);
  // Bytes of a message not yet complete: a stream ending with some is cut.
  bool HoldsPart() const { return consumed_ < buffer_.size(); }
  // The length the refused message claimed.
  uint64_t refusedLength() const { return refusedLength_; }

 private:
  std::string buffer_;
  size_t consumed_ = 0;
  bool failed_ = false;
  uint64_t refusedLength_ = 0;
};

// The frame of `body`, which must be at most kMaxMessageBytes long.
std::string EncodeMessage(std::string_view body);

#endif  // SENDWELL_BRIDGE_NATIVE_MESSAGE_H_
