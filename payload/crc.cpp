// PayloadCrc16 and its table: the most-significant-bit-first CRC with polynomial 0x1021, fed
// with the data alone (no final XOR, no reflection, no trailing zero bytes).
#include "payload.h"

namespace {

// Entry i: i * 256 shifted through eight steps of the register.
constexpr uint16_t CrcTableEntry(unsigned i) {
  uint16_t r = static_cast<uint16_t>(i << 8);
  for (int step = 0; step < 8; step++)
    r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
  return r;
}

static_assert(CrcTableEntry(1) == 0x1021 && CrcTableEntry(255) == 0x1EF0, "CRC-CCITT table");

}  // namespace

// The table is computed while compiling: these macros only spell out the indices 0 to 255.
#define KX_CRC4(i) CrcTableEntry(i), CrcTableEntry(i + 1), CrcTableEntry(i + 2), CrcTableEntry(i + 3)
#define KX_CRC16(i) KX_CRC4(i), KX_CRC4(i + 4), KX_CRC4(i + 8), KX_CRC4(i + 12)
#define KX_CRC64(i) KX_CRC16(i), KX_CRC16(i + 16), KX_CRC16(i + 32), KX_CRC16(i + 48)

extern const uint16_t CrcTable[256] = {KX_CRC64(0), KX_CRC64(64), KX_CRC64(128), KX_CRC64(192)};

#undef KX_CRC64
#undef KX_CRC16
#undef KX_CRC4

uint16_t PayloadCrc16(const uint8_t* data, size_t length, uint16_t start) {
  uint16_t crc = start;
  for (size_t i = 0; i < length; i++)
    crc = static_cast<uint16_t>(((crc << 8) | data[i]) ^ CrcTable[crc >> 8]);
  return crc;
}
