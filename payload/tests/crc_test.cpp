#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "payload.h"

namespace {

struct CrcCase {
  const char* Name;
  std::vector<uint8_t> Data;
  uint16_t Expected;
};

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(PayloadCrc16, CheckValues) {
  const CrcCase cases[] = {
      {"abc", Text("abc"), 0x1EE4},
      {"digits", Text("123456789"), 0xBEEF},
      {"empty", {}, 0x0000},
      {"one byte gives itself", {0x61}, 0x0061},
      {"two bytes give themselves big-endian", {0x12, 0x34}, 0x1234},
      // Data then two zero bytes is CRC-16/XMODEM of the data (0x31C3 for the digits).
      {"digits and two zeros", Text(std::string("123456789") + '\0' + '\0'), 0x31C3},
  };
  for (const CrcCase& c : cases) {
    EXPECT_EQ(PayloadCrc16(c.Data.data(), c.Data.size(), 0), c.Expected) << c.Name;
    EXPECT_EQ(PayloadCrc16Sliced(c.Data.data(), c.Data.size(), 0), c.Expected) << c.Name << ", sliced";
  }
}

// The sliced form against the byte-at-a-time one on random data: every length up to 600 (the
// short tail, the byte form below ten bytes, several eight-byte steps), from every offset within
// eight bytes of an aligned start, continuing from random register values.
TEST(PayloadCrc16Sliced, EqualsTheByteFormOnRandomData) {
  std::mt19937 random(20000101);
  std::vector<uint8_t> data(608 + CrcSliceCount);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (size_t length = 0; length <= 600; length++)
    for (size_t offset = 0; offset < CrcSliceCount; offset++) {
      uint16_t start = (length + offset) % 3 == 0 ? 0 : static_cast<uint16_t>(random());
      ASSERT_EQ(PayloadCrc16Sliced(data.data() + offset, length, start), PayloadCrc16(data.data() + offset, length, start))
          << "length " << length << ", offset " << offset << ", start " << start;
    }
}

// Long runs of one value step the tables through their extreme entries and, on a megabyte of
// random bytes, a difference anywhere in the eight slices would show.
TEST(PayloadCrc16Sliced, EqualsTheByteFormOnLongInputs) {
  std::mt19937 random(7);
  std::vector<uint8_t> mixed(1 << 20);
  for (uint8_t& b : mixed) b = static_cast<uint8_t>(random());
  const struct {
    const char* Name;
    std::vector<uint8_t> Data;
  } cases[] = {
      {"zeros", std::vector<uint8_t>(4099, 0x00)},
      {"ones", std::vector<uint8_t>(4099, 0xFF)},
      {"0x80", std::vector<uint8_t>(4099, 0x80)},
      {"random megabyte", mixed},
  };
  for (const auto& c : cases)
    for (uint16_t start : {0x0000, 0xFFFF, 0x8001})
      EXPECT_EQ(PayloadCrc16Sliced(c.Data.data(), c.Data.size(), start), PayloadCrc16(c.Data.data(), c.Data.size(), start))
          << c.Name << ", start " << start;
}

TEST(PayloadCrc16, ContinuingEqualsOnePass) {
  std::vector<uint8_t> data = Text("Norvale Kestrix payload, split at every place");
  uint16_t whole = PayloadCrc16(data.data(), data.size(), 0);
  for (size_t split = 0; split <= data.size(); split++) {
    uint16_t first = PayloadCrc16(data.data(), split, 0);
    EXPECT_EQ(PayloadCrc16(data.data() + split, data.size() - split, first), whole) << "split " << split;
  }
}

TEST(PayloadCrc16, TableIsTheMsbFirstTableOfPolynomial1021) {
  EXPECT_EQ(CrcTable[0], 0x0000);
  EXPECT_EQ(CrcTable[1], 0x1021);
  EXPECT_EQ(CrcTable[128], 0x9188);
  EXPECT_EQ(CrcTable[255], 0x1EF0);
  // The table is linear: entry a XOR b is entry a XOR entry b.
  for (unsigned a = 0; a < 256; a++)
    for (unsigned b = 0; b < 256; b++) ASSERT_EQ(CrcTable[a ^ b], CrcTable[a] ^ CrcTable[b]) << a << " " << b;
}

// CRC-32: the check values of the reflected 0xEDB88320 CRC, continuation, and that a change of
// one bit anywhere, or two bytes swapped, changes the value (what the 16-bit CRC lets through
// once in 65,536 same-size edits).
TEST(Crc32, CheckValues) {
  struct Case {
    const char* text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(c.text), strlen(c.text), 0), c.crc) << c.text;
  // Single bytes that reach the first and the middle entry of the table made at run time.
  const uint8_t one = 0x01, high = 0x80;
  EXPECT_EQ(Crc32(&one, 1, 0), 0xA505DF1Bu);
  EXPECT_EQ(Crc32(&high, 1, 0), 0x3FBA6CADu);
}

TEST(Crc32, ContinuingEqualsOnePassAndEveryOneBitChangeShows) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + 3);
  uint32_t whole = Crc32(data.data(), data.size(), 0);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{499}, size_t{1000}})
    EXPECT_EQ(Crc32(data.data() + cut, data.size() - cut, Crc32(data.data(), cut, 0)), whole) << cut;
  for (size_t at = 0; at < data.size(); at += 37) {
    for (int bit = 0; bit < 8; bit++) {
      data[at] ^= static_cast<uint8_t>(1 << bit);
      EXPECT_NE(Crc32(data.data(), data.size(), 0), whole) << at << " " << bit;
      data[at] ^= static_cast<uint8_t>(1 << bit);
    }
  }
  std::swap(data[10], data[11]);
  EXPECT_NE(Crc32(data.data(), data.size(), 0), whole);
}

}  // namespace
