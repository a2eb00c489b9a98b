// Crc32: the reflected CRC with polynomial 0xEDB88320 (the one of zip and PNG), register
// preset to all ones and inverted at the end. A checksum of whole files and of the uninstall
// record, where the payload's 16-bit CRC would let one same-size change in 65,536 pass.
#include "payload.h"

namespace {

constexpr uint32_t Crc32TableEntry(unsigned i) {
  uint32_t r = i;
  for (int step = 0; step < 8; step++) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  return r;
}

static_assert(Crc32TableEntry(1) == 0x77073096u && Crc32TableEntry(255) == 0x2D02EF8Du, "CRC-32 table");

}  // namespace

#define KX_CRC4(i) Crc32TableEntry(i), Crc32TableEntry(i + 1), Crc32TableEntry(i + 2), Crc32TableEntry(i + 3)
#define KX_CRC16(i) KX_CRC4(i), KX_CRC4(i + 4), KX_CRC4(i + 8), KX_CRC4(i + 12)
#define KX_CRC64(i) KX_CRC16(i), KX_CRC16(i + 16), KX_CRC16(i + 32), KX_CRC16(i + 48)

extern const uint32_t Crc32Table[256] = {KX_CRC64(0), KX_CRC64(64), KX_CRC64(128), KX_CRC64(192)};

#undef KX_CRC64
#undef KX_CRC16
#undef KX_CRC4

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t previous) {
  uint32_t crc = ~previous;
  for (size_t i = 0; i < length; i++) crc = (crc >> 8) ^ Crc32Table[(crc ^ data[i]) & 0xFF];
  return ~crc;
}
