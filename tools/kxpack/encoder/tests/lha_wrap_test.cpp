// The LHA header writer and reader, against each other and against known values.
#include <gtest/gtest.h>

#include <string>

#include "lh5_encode.h"
#include "lh5_test_data.h"
#include "lha_wrap.h"

namespace {

using lh5test::Bytes;

// 0xBB3D is the published check value of CRC-16/ARC for these nine digits, so this pins the
// polynomial, bit order and start value, not just agreement between writer and reader.
TEST(LhaCrc16, MatchesTheCheckValues) {
  const std::string digits = "123456789";
  EXPECT_EQ(kxpack::LhaCrc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xBB3D);
  EXPECT_EQ(kxpack::LhaCrc16(nullptr, 0), 0x0000);
  // Continuing from a partial result equals one pass.
  const uint16_t part = kxpack::LhaCrc16(reinterpret_cast<const uint8_t*>(digits.data()), 4);
  EXPECT_EQ(kxpack::LhaCrc16(reinterpret_cast<const uint8_t*>(digits.data()) + 4, 5, part), 0xBB3D);
}

TEST(LhaWrap, ReadsBackWhatItWrote) {
  const Bytes original = lh5test::SourceText(5000, 2);
  const Bytes stream = kxpack::EncodeLh5(original.data(), original.size());
  for (int level : {0, 2}) {
    SCOPED_TRACE(level);
    const Bytes archive = kxpack::WrapLh5(stream, original.data(), original.size(), "dir/name.h", level);
    // The archive closes with a zero byte after the packed data, which the reader must leave out
    // of m.packed for the comparison below to hold.
    EXPECT_EQ(archive.back(), 0) << "end mark";
    kxpack::LhaMember m;
    std::string error;
    ASSERT_TRUE(kxpack::ReadFirstLhaMember(archive.data(), archive.size(), m, error)) << error;
    EXPECT_EQ(m.level, level);
    EXPECT_EQ(m.method, "-lh5-");
    EXPECT_EQ(m.name, "dir/name.h");
    EXPECT_EQ(m.originalSize, original.size());
    EXPECT_EQ(m.crc, kxpack::LhaCrc16(original.data(), original.size()));
    EXPECT_EQ(m.packed, stream);
  }
}

// Level 0: the header checksum is the byte sum of the header after its first two bytes.
TEST(LhaWrap, Level0ChecksumCoversTheHeader) {
  const Bytes original(100, 'a');
  const Bytes archive = kxpack::WrapLh5(kxpack::EncodeLh5(original.data(), original.size()), original.data(),
                                        original.size(), "a.txt", 0);
  // Byte 0 counts the header without its own first two bytes: 22 fixed bytes plus the 5 of "a.txt"
  // make 27, so the sum runs over offsets 2 to 28.
  ASSERT_EQ(archive[0], 22 + 5);
  uint8_t sum = 0;
  // The cast keeps the sum modulo 256, the width of the stored checksum byte.
  for (size_t i = 2; i < size_t(archive[0]) + 2; ++i) sum = uint8_t(sum + archive[i]);
  EXPECT_EQ(archive[1], sum);
}

TEST(LhaWrap, RejectsTruncatedArchives) {
  const Bytes original = lh5test::SourceText(3000, 4);
  const Bytes stream = kxpack::EncodeLh5(original.data(), original.size());
  for (int level : {0, 2}) {
    // The last cut drops two bytes: the end mark and the final byte of the packed stream. Losing
    // the end mark alone would leave the member itself whole.
    const Bytes archive = kxpack::WrapLh5(stream, original.data(), original.size(), "t.h", level);
    // Cut inside the header, and inside the packed data.
    for (size_t cut : {size_t(10), size_t(25), archive.size() - 2}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " cut at " << cut);
      kxpack::LhaMember m;
      std::string error;
      EXPECT_FALSE(kxpack::ReadFirstLhaMember(archive.data(), cut, m, error));
      // A refusal must also explain itself, since callers show this text.
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
