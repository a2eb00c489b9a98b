// PayloadCrc16Sliced: the same checksum as PayloadCrc16, eight bytes a step, for the host tools
// that check megabytes. The installer keeps the byte-at-a-time form (one 512-byte table).
//
// PayloadCrc16 feeds the data itself through the register, so its result is the remainder of
// start * x^(8n) + data. Over all but the last two bytes that is the usual direct CRC started
// from start * x^16, and the last two bytes only XOR into its register: for n >= 2,
//   PayloadCrc16(d, n, s) = DirectCrc(d, n - 2, s * x^16) ^ (d[n-2] << 8 | d[n-1]),
// where DirectCrc steps crc = (crc << 8) ^ CrcTable[(crc >> 8) ^ b]. Eight such steps at once
// are one lookup per byte in Slice[k][i] = i * x^(16 + 8k) mod the polynomial.
#include "payload.h"

namespace {

struct CrcSliceTables {
  uint16_t Slice[CrcSliceCount][256];
};

// Slice 0 is CrcTable; slice k is slice k-1 moved one byte further (times x^8, reduced).
constexpr CrcSliceTables MakeCrcSlices() {
  CrcSliceTables t{};
  for (unsigned i = 0; i < 256; i++) {
    uint16_t r = static_cast<uint16_t>(i << 8);
    for (int step = 0; step < 8; step++)
      r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
    t.Slice[0][i] = r;
  }
  for (int k = 1; k < CrcSliceCount; k++)
    for (unsigned i = 0; i < 256; i++) {
      uint16_t r = t.Slice[k - 1][i];
      t.Slice[k][i] = static_cast<uint16_t>((r << 8) ^ t.Slice[0][r >> 8]);
    }
  return t;
}

constexpr CrcSliceTables Tables = MakeCrcSlices();

static_assert(Tables.Slice[0][1] == 0x1021 && Tables.Slice[0][255] == 0x1EF0, "slice 0 is the CRC-CCITT table");
static_assert(Tables.Slice[1][1] == 0x3331, "slice 1: x^24 mod x^16 + x^12 + x^5 + 1");
static_assert(CrcSliceCount == 8, "the step below spells out eight lookups");

}  // namespace

uint16_t PayloadCrc16Sliced(const uint8_t* data, size_t length, uint16_t start) {
  if (length < 2 + CrcSliceCount) return PayloadCrc16(data, length, start);
  const uint16_t(*t)[256] = Tables.Slice;
  const uint8_t* p = data;
  const uint8_t* last = data + length - 2;  // the two bytes that only XOR into the result
  uint32_t crc = start;
  for (int zero = 0; zero < 2; zero++) crc = ((crc << 8) & 0xFFFF) ^ t[0][crc >> 8];  // start * x^16
  for (; last - p >= CrcSliceCount; p += CrcSliceCount)
    crc = t[7][(crc >> 8) ^ p[0]] ^ t[6][(crc & 0xFF) ^ p[1]] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  for (; p < last; p++) crc = ((crc << 8) & 0xFFFF) ^ t[0][(crc >> 8) ^ *p];
  return static_cast<uint16_t>(crc ^ (last[0] << 8 | last[1]));
}
