// The encoder against the installer's own decoder: every stream must decode to its input, on
// inputs chosen to reach each part of the format.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lh5_encode.h"
#include "lh5_test_data.h"
#include "payload.h"

namespace {

using lh5test::Bytes;

// DecodeStream's view: u32 size, then the stream.
Bytes DecodeWithInstaller(const Bytes& stream, size_t size) {
  Bytes input = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  input.insert(input.end(), stream.begin(), stream.end());
  Bytes image(size + 1, 0xA5);  // one guard byte behind the image
  const uint32_t got = DecodeStream(input.data(), input.size(), image.data(), uint32_t(size));
  EXPECT_EQ(got, size);
  EXPECT_EQ(image[size], 0xA5) << "decoder wrote past the image";
  image.resize(size);
  return image;
}

Bytes Repeat(const Bytes& unit, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct RoundTripCase {
  const char* name;
  std::function<Bytes()> make;
};

const RoundTripCase kCases[] = {
    {"empty", [] { return Bytes(); }},
    {"one byte", [] { return Bytes{0x41}; }},
    {"two bytes", [] { return Bytes{0x00, 0xFF}; }},
    {"every byte value once", [] {
       Bytes b(256);
       for (int i = 0; i < 256; ++i) b[size_t(i)] = uint8_t(255 - i);
       return b;
     }},
    {"run of 3", [] { return Bytes(3, 'x'); }},
    {"run of 4 (distance 0)", [] { return Bytes(4, 'x'); }},
    {"run of 257 (one 256-byte match)", [] { return Bytes(257, 0); }},
    {"run of 100000", [] { return Bytes(100000, 0x78); }},
    {"two-byte period", [] { return Repeat({0x61, 0x62}, 5000); }},
    {"source text 200 KB", [] { return lh5test::SourceText(200000, 7); }},
    {"random 50 KB", [] { return lh5test::RandomBytes(50000, 3); }},
    // 8,192 random bytes repeated: the copies are only reachable at the longest distance.
    {"repeats at distance 8192", [] { return Repeat(lh5test::RandomBytes(8192, 5), 4); }},
    // One byte more: the copies are out of reach.
    {"repeats at distance 8193", [] { return Repeat(lh5test::RandomBytes(8193, 6), 3); }},
    {"256-byte matches between random bytes", [] {
       const Bytes unit = lh5test::RandomBytes(300, 9);
       Bytes out;
       for (int i = 0; i < 40; ++i) out = Concat(Concat(out, unit), lh5test::RandomBytes(50, uint32_t(i + 100)));
       return out;
     }},
    {"text, then random, then text", [] {
       return Concat(Concat(lh5test::SourceText(60000, 1), lh5test::RandomBytes(60000, 2)),
                     lh5test::SourceText(60000, 1));
     }},
    {"fibonacci frequencies", [] { return lh5test::FibonacciBytes(22, 11); }},
};

TEST(Lh5Encode, RoundTripsThroughTheInstallerDecoder) {
  for (const RoundTripCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes in = c.make();
    const Bytes stream = kxpack::EncodeLh5(in.data(), in.size());
    EXPECT_EQ(DecodeWithInstaller(stream, in.size()), in);
    kxpack::Lh5Options smallest;
    smallest.effort = kxpack::Lh5Effort::kSmallest;
    const Bytes small = kxpack::EncodeLh5(in.data(), in.size(), smallest);
    EXPECT_EQ(DecodeWithInstaller(small, in.size()), in) << "smallest effort";
    EXPECT_LE(small.size(), stream.size() + stream.size() / 1000 + 2) << "smallest effort";
  }
}

TEST(Lh5Encode, EmptyInputGivesEmptyStream) {
  EXPECT_TRUE(kxpack::EncodeLh5(nullptr, 0).empty());
}

// Matches at exactly 8,192 bytes back are found and used; one byte further they cannot be.
TEST(Lh5Encode, ReachesTheWholeWindowAndNoFurther) {
  const Bytes near = Repeat(lh5test::RandomBytes(8192, 5), 4);
  const Bytes far = Repeat(lh5test::RandomBytes(8193, 6), 4);
  const size_t nearSize = kxpack::EncodeLh5(near.data(), near.size()).size();
  const size_t farSize = kxpack::EncodeLh5(far.data(), far.size()).size();
  EXPECT_LT(nearSize, 8192 + 8192 / 8);   // the three copies cost almost nothing
  EXPECT_GT(farSize, far.size() * 99 / 100);  // nothing to match in reach
}

// Random bytes cannot be compressed; the encoder must not blow them up either.
TEST(Lh5Encode, RandomDataGrowsOnlyByItsHeaders) {
  const Bytes in = lh5test::RandomBytes(300000, 21);
  const size_t out = kxpack::EncodeLh5(in.data(), in.size()).size();
  EXPECT_LT(out, in.size() + in.size() / 100);
}

// Byte frequencies that would need codes deeper than 16 bits: the lengths must be limited.
TEST(Lh5Encode, LimitsCodeLengthsTo16Bits) {
  // Each effort parses the input its own way: each case is one whose blocks need limiting.
  const struct {
    kxpack::Lh5Effort effort;
    int symbols;
  } cases[] = {{kxpack::Lh5Effort::kFast, 25}, {kxpack::Lh5Effort::kSmallest, 26}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbols);
    const Bytes in = lh5test::FibonacciBytes(c.symbols, 17);
    kxpack::Lh5Stats stats;
    kxpack::Lh5Options opt;
    opt.effort = c.effort;
    opt.stats = &stats;
    const Bytes stream = kxpack::EncodeLh5(in.data(), in.size(), opt);
    EXPECT_GT(stats.limitedCodes, 0u);
    EXPECT_EQ(stats.longestCode, 16);
    EXPECT_EQ(DecodeWithInstaller(stream, in.size()), in);
  }
}

// More than 65,535 symbols cannot share a block; a smaller block limit is kept too. Tiny blocks
// of a long run hold one symbol kind and one distance each: the one-symbol header forms.
TEST(Lh5Encode, KeepsBlocksWithinTheSymbolLimit) {
  struct Case {
    const char* name;
    Bytes in;
    size_t maxBlock;
    bool split;
  };
  const Case cases[] = {
      {"random 200 KB", lh5test::RandomBytes(200000, 4), 65535, true},
      {"random 200 KB without block splitting", lh5test::RandomBytes(200000, 4), 65535, false},
      {"text 100 KB, blocks of 1000", lh5test::SourceText(100000, 8), 1000, true},
      {"run of 50 KB, blocks of 3", Bytes(50000, 0), 3, true},
      {"text, blocks of 1", lh5test::SourceText(3000, 9), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kxpack::Lh5Stats stats;
    kxpack::Lh5Options opt;
    opt.stats = &stats;
    opt.maxBlockSymbols = c.maxBlock;
    opt.splitBlocks = c.split;
    const Bytes stream = kxpack::EncodeLh5(c.in.data(), c.in.size(), opt);
    const size_t symbols = stats.literals + stats.matches;
    EXPECT_LE(stats.largestBlock, c.maxBlock);
    EXPECT_GE(stats.blocks, 2u);
    EXPECT_GE(stats.blocks * c.maxBlock, symbols);
    EXPECT_EQ(DecodeWithInstaller(stream, c.in.size()), c.in);
  }
}

}  // namespace
