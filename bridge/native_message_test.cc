#include "bridge/native_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Header(uint32_t length) {
  std::string header(4, '\0');
  memcpy(header.data(), &length, 4);
  return header;
}

// Feeds `stream` in pieces of `piece` bytes and collects what comes out.
std::vector<std::string> Decode(const std::string& stream, size_t piece,
                                MessageDecoder::Result* last) {
  MessageDecoder decoder;
  std::vector<std::string> messages;
  *last = MessageDecoder::Result::kNeedMore;
  for (size_t at = 0; at < stream.size(); at += piece) {
    decoder.Append(std::string_view(stream).substr(at, piece));
    std::string body;
    while ((*last = decoder.Next(&body)) == MessageDecoder::Result::kMessage) {
      messages.push_back(body);
    }
    if (*last == MessageDecoder::Result::kTooLong) break;
  }
  return messages;
}

TEST(NativeMessageTest, MessagesComeOutWholeAndInOrderHoweverTheBytesArrive) {
  std::string big(kMaxMessageBytes, 'x');
  std::string stream = EncodeMessage("{}") + EncodeMessage("") + EncodeMessage("{\"id\":1}") +
                       EncodeMessage(big) + EncodeMessage("[]");
  for (size_t piece : {size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{65536}, stream.size()}) {
    SCOPED_TRACE(piece);
    MessageDecoder::Result last;
    std::vector<std::string> got = Decode(stream, piece, &last);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "{}");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2], "{\"id\":1}");
    EXPECT_EQ(got[3], big);
    EXPECT_EQ(got[4], "[]");
    EXPECT_EQ(last, MessageDecoder::Result::kNeedMore);
  }
}

TEST(NativeMessageTest, ALengthOverTheLimitIsRefusedAtOnceAndForGood) {
  struct Case {
    const char* what;
    uint32_t length;
  } cases[] = {
      {"one over", kMaxMessageBytes + 1}, {"browser's 64 MiB", 64u << 20}, {"largest", UINT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageDecoder decoder;
    // A valid message first, then the refused header with no body behind it.
    decoder.Append(EncodeMessage("{}") + Header(c.length));
    std::string body;
    EXPECT_EQ(decoder.Next(&body), MessageDecoder::Result::kMessage);
    EXPECT_EQ(decoder.Next(&body), MessageDecoder::Result::kTooLong);
    EXPECT_EQ(decoder.refusedLength(), c.length);
    decoder.Append(EncodeMessage("{}"));
    EXPECT_EQ(decoder.Next(&body), MessageDecoder::Result::kTooLong);
  }
}

TEST(NativeMessageTest, AStreamCutInsideAMessageHoldsAPart) {
  MessageDecoder decoder;
  EXPECT_FALSE(decoder.HoldsPart());
  decoder.Append(Header(10) + "abc");
  std::string body;
  EXPECT_EQ(decoder.Next(&body), MessageDecoder::Result::kNeedMore);
  EXPECT_TRUE(decoder.HoldsPart());
  decoder.Append("defghij");
  EXPECT_EQ(decoder.Next(&body), MessageDecoder::Result::kMessage);
  EXPECT_EQ(body, "abcdefghij");
  EXPECT_FALSE(decoder.HoldsPart());
}

}  // namespace
