// The block deflater alone: its output is one deflate stream that inflates
// to the input, the same bytes whatever the thread count, with the blocks'
// CRCs adding up to the input's; a deflate that fails is reported.
#include "platform/dzip/parallel_deflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "platform/dzip/test_archives.h"

namespace {

using dzip::kDeflateBlockSize;
using dzip::ParallelDeflater;

struct Deflated {
  DzipResult result = kDzipOk;
  std::string stream;
  uint32_t crc = 0;
  size_t blocks = 0;
};

// Feeds `input` the way the entry writer does: whole blocks, read ahead as
// far as the deflater takes, a short (possibly empty) last one.
Deflated DeflateAll(const std::string& input, int level, int threads) {
  ParallelDeflater deflater(level, threads);
  Deflated out;
  out.crc = static_cast<uint32_t>(crc32_z(0, nullptr, 0));
  size_t fed = 0;
  bool fed_all = false;
  while (!fed_all || deflater.in_flight() > 0) {
    while (!fed_all && deflater.in_flight() < deflater.capacity()) {
      const size_t n = std::min(kDeflateBlockSize, input.size() - fed);
      memcpy(deflater.NextInput(), input.data() + fed, n);
      fed += n;
      fed_all = n < kDeflateBlockSize;
      deflater.Submit(n, fed_all);
    }
    const ParallelDeflater::Block block = deflater.Next();
    if (block.result != kDzipOk) {
      out.result = block.result;
      return out;
    }
    out.stream.append(reinterpret_cast<const char*>(block.data), block.size);
    out.crc = static_cast<uint32_t>(
        crc32_combine(out.crc, block.crc, static_cast<z_off_t>(block.input_size)));
    ++out.blocks;
  }
  return out;
}

// Raw inflate of the whole stream; fails the test on a malformed stream or
// on bytes after its end.
std::string Inflate(const std::string& stream) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, -MAX_WBITS), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  zs.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  unsigned char buffer[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = buffer;
    zs.avail_out = sizeof(buffer);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer), sizeof(buffer) - zs.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(zs.avail_in, 0u);
  inflateEnd(&zs);
  return out;
}

TEST(ParallelDeflaterTest, BlocksJoinIntoOneStreamWhateverTheThreadCount) {
  const size_t block = kDeflateBlockSize;
  const struct {
    const char* label;
    size_t size;
  } sizes[] = {
      {"empty", 0},
      {"one byte", 1},
      {"one block less a byte", block - 1},
      {"exactly one block", block},
      {"one block and a byte", block + 1},
      {"exactly seven blocks", 7 * block},
      {"many blocks and a tail", 9 * block + 4097},
  };
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.label);
    // Text repeats across block boundaries, so a block that lost its
    // dictionary would still inflate but compress worse; mixing in random
    // bytes makes a misplaced block show up as wrong content.
    std::string input = dzip_test::SampleText(s.size / 2) + dzip_test::RandomBytes(s.size / 4, 7);
    input += dzip_test::SampleText(s.size - input.size());
    const uint32_t expected_crc = static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(input.data()), input.size()));

    const Deflated single = DeflateAll(input, 9, 1);
    ASSERT_EQ(single.result, kDzipOk);
    EXPECT_EQ(Inflate(single.stream), input);
    EXPECT_EQ(single.crc, expected_crc);
    EXPECT_EQ(single.blocks, s.size / block + 1);
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(threads);
      const Deflated parallel = DeflateAll(input, 9, threads);
      ASSERT_EQ(parallel.result, kDzipOk);
      EXPECT_TRUE(parallel.stream == single.stream);
      EXPECT_EQ(parallel.crc, expected_crc);
    }
  }
}

TEST(ParallelDeflaterTest, RepeatsAcrossABlockBoundaryStillCompress) {
  // One random block repeated: each later block is a copy of the data just
  // before it, which only the dictionary lets deflate see.
  const std::string unit = dzip_test::RandomBytes(kDeflateBlockSize, 9);
  std::string input;
  for (int i = 0; i < 8; ++i) input += unit.substr(unit.size() - (16u << 10));
  input = unit + input;
  const Deflated d = DeflateAll(input, 9, 3);
  ASSERT_EQ(d.result, kDzipOk);
  EXPECT_EQ(Inflate(d.stream), input);
  EXPECT_LT(d.stream.size(), kDeflateBlockSize + (8u << 10));
}

TEST(ParallelDeflaterTest, AFailedDeflateIsReportedOnAnyThread) {
  const std::string input = dzip_test::SampleText(5 * kDeflateBlockSize);
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    // deflateInit2 refuses the level, in a worker as on the caller's thread.
    EXPECT_EQ(DeflateAll(input, 42, threads).result, kDzipCannotWriteOutput);
  }
}

TEST(ParallelDeflaterTest, AbandoningBlocksInFlightReturns) {
  const std::string input = dzip_test::SampleText(kDeflateBlockSize);
  for (int threads : {1, 2, 4}) {
    ParallelDeflater deflater(9, threads);
    while (deflater.in_flight() < deflater.capacity()) {
      memcpy(deflater.NextInput(), input.data(), input.size());
      deflater.Submit(input.size(), false);
    }
    EXPECT_EQ(deflater.Next().result, kDzipOk);
  }
}

}  // namespace
