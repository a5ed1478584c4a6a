#include "bridge/native_message.h"

#include <cstring>

void MessageDecoder::Append(std::string_view bytes) {
  if (failed_) return;
  // What was handed out goes before the buffer grows again.
  if (consumed_ > 0 && consumed_ >= buffer_.size() / 2) {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  buffer_.append(bytes);
}

MessageDecoder::Result MessageDecoder::Next(std::string* body) {
  if (failed_) return Result::kTooLong;
  size_t available = buffer_.size() - consumed_;
  if (available < sizeof(uint32_t)) return Result::kNeedMore;
  uint32_t length;
  memcpy(&length, buffer_.data() + consumed_, sizeof length);
  if (length > kMaxMessageBytes) {
    failed_ = true;
    refusedLength_ = length;
    buffer_.clear();
    consumed_ = 0;
    return Result::kTooLong;
  }
  if (available - sizeof length < length) return Result::kNeedMore;
  body->assign(buffer_, consumed_ + sizeof length, length);
  consumed_ += sizeof length + length;
  if (consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  }
  return Result::kMessage;
}

std::string EncodeMessage(std::string_view body) {
  auto length = static_cast<uint32_t>(body.size());
  std::string frame(sizeof length, '\0');
  memcpy(frame.data(), &length, sizeof length);
  frame.append(body);
  return frame;
}
