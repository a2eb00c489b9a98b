// Method 1 of the container: runs of 32-bit little-endian words.
#include "payload.h"

namespace {

// A value below 4096, or one whose bits 9 to 11 read 010, repeats; any other steps by 4096.
int IsRepeatedWord(uint32_t value) { return value < WordRunStep || (value & 0xE00) == 0x400; }

}  // namespace

// Records: u8 count (1 to 255), u32 value; a count of 0 ends the list. A record cut short by the
// end of the input ends it too. The output is cut at capacity, byte for byte.
uint32_t WordRunFill(const uint8_t* records, size_t recordsLength, uint8_t* out, uint32_t capacity) {
  uint32_t written = 0;
  size_t at = 0;
  while (at < recordsLength && records[at] != 0) {
    unsigned count = records[at];
    if (recordsLength - at < 5) break;
    uint32_t value = ReadLe32(records + at + 1);
    at += 5;
    uint32_t step = IsRepeatedWord(value) ? 0 : static_cast<uint32_t>(WordRunStep);
    for (unsigned n = 0; n < count; n++, value += step) {
      for (int byte = 0; byte < 4; byte++) {
        if (written == capacity) return written;
        out[written++] = static_cast<uint8_t>(value >> (8 * byte));
      }
    }
  }
  return written;
}
