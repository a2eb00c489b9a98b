// Crc32: the reflected CRC with polynomial 0xEDB88320 (the one of zip and PNG), register
// preset to all ones and inverted at the end. A checksum of whole files and of the uninstall
// record, where the payload's 16-bit CRC would let one same-size change in 65,536 pass.
#include "payload.h"

namespace {

// Entry i: i shifted through eight steps of the reflected register.
uint32_t Crc32TableEntry(unsigned i) {
  uint32_t r = i;
  for (int step = 0; step < 8; step++) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  return r;
}

// Made on the first call, not stored: 1 KB less in each program that carries it. (Entry 0 is 0,
// entry 128 the polynomial itself, so a table whose entry 128 is 0 is still to be made.)
uint32_t Table[256];

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t previous) {
  if (Table[128] == 0)
    for (unsigned i = 0; i < 256; i++) Table[i] = Crc32TableEntry(i);
  uint32_t crc = ~previous;
  for (size_t i = 0; i < length; i++) crc = (crc >> 8) ^ Table[(crc ^ data[i]) & 0xFF];
  return ~crc;
}
