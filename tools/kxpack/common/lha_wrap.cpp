// LHA member headers (all fields little-endian):
//
//   level 0                                level 2
//   0  u8   header size h (from byte 2)    0  u16  whole header size, extensions included
//   1  u8   sum of bytes 2 .. h + 1        2  5    method
//   2  5    method                         7  u32  packed size
//   7  u32  packed size                    11 u32  original size
//   11 u32  original size                  15 u32  Unix time
//   15 u32  DOS time and date              19 u8   0x20
//   19 u8   attribute                      20 u8   level 2
//   20 u8   level 0                        21 u16  CRC of the original
//   21 u8   name length n                  23 u8   OS id
//   22 n    name                           24 u16  size of the first extension (0: none)
//   22+n u16 CRC of the original           26 ...  extensions: u8 type, data, u16 next size
//   packed data follows at h + 2           packed data follows the header
//
// Level 1 is level 0 with an OS id and a u16 first-extension size at the end of the basic
// header; its extensions follow the basic header and are counted in the packed size.
// Extension 0x00 holds the CRC of the whole header (taken with that field 0), 0x01 the name.
// A byte 0 where a header would start ends the archive.
#include "lha_wrap.h"

#include <cstring>

namespace kxpack {
namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// A byte at a time: GCC 12 takes a range insert of a few bytes right after push_back for a write
// out of bounds (-Warray-bounds) where there is none.
void PutMethod(std::vector<uint8_t>& v) {
  for (char c : {'-', 'l', 'h', '5', '-'}) v.push_back(uint8_t(c));
}
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

constexpr uint32_t kDosStamp = 0x28210000u | 0x18E0u;  // 2000-01-01 03:07:00
constexpr uint32_t kUnixStamp = 946696020u;             // the same, as UTC

}  // namespace

uint16_t LhaCrc16(const uint8_t* data, size_t size, uint16_t start) {
  uint32_t crc = start;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
  }
  return uint16_t(crc);
}

std::vector<uint8_t> WrapLh5(const std::vector<uint8_t>& stream, const uint8_t* original,
                             size_t originalSize, const std::string& name, int level) {
  const uint16_t crc = LhaCrc16(original, originalSize);
  std::vector<uint8_t> out;
  if (level == 0) {
    const size_t n = std::min<size_t>(name.size(), 255 - 22);
    out.push_back(uint8_t(22 + n));
    out.push_back(0);  // checksum, below
    PutMethod(out);
    Put32(out, uint32_t(stream.size()));
    Put32(out, uint32_t(originalSize));
    Put32(out, kDosStamp);
    out.push_back(0x20);
    out.push_back(0);
    out.push_back(uint8_t(n));
    out.insert(out.end(), name.begin(), name.begin() + long(n));
    Put16(out, crc);
    uint8_t sum = 0;
    for (size_t i = 2; i < out.size(); ++i) sum = uint8_t(sum + out[i]);
    out[1] = sum;
  } else {
    const size_t n = std::min<size_t>(name.size(), 0xFFFF - 64);
    Put16(out, 0);  // header size, below
    PutMethod(out);
    Put32(out, uint32_t(stream.size()));
    Put32(out, uint32_t(originalSize));
    Put32(out, kUnixStamp);
    out.push_back(0x20);
    out.push_back(2);
    Put16(out, crc);
    out.push_back('U');
    Put16(out, 5);                 // extension 0x00: type, header CRC, next size
    out.push_back(0x00);
    const size_t crcAt = out.size();
    Put16(out, 0);
    Put16(out, uint32_t(3 + n));   // extension 0x01: type, name, next size
    out.push_back(0x01);
    out.insert(out.end(), name.begin(), name.begin() + long(n));
    Put16(out, 0);
    if ((out.size() & 0xFF) == 0) out.push_back(0);  // a size whose low byte is 0 reads as the end
    out[0] = uint8_t(out.size());
    out[1] = uint8_t(out.size() >> 8);
    const uint16_t headerCrc = LhaCrc16(out.data(), out.size());
    out[crcAt] = uint8_t(headerCrc);
    out[crcAt + 1] = uint8_t(headerCrc >> 8);
  }
  out.insert(out.end(), stream.begin(), stream.end());
  out.push_back(0);
  return out;
}

bool ReadFirstLhaMember(const uint8_t* a, size_t size, LhaMember& m, std::string& error) {
  auto fail = [&](const char* why) {
    error = why;
    return false;
  };
  if (size < 22) return fail("archive too short for a header");
  m.level = a[20];
  m.method.assign(reinterpret_cast<const char*>(a + 2), 5);
  if (m.method[0] != '-' || m.method[4] != '-') return fail("no method id where the header has it");
  uint32_t packed = Get32(a + 7);
  m.originalSize = Get32(a + 11);
  size_t dataAt;
  if (m.level == 0 || m.level == 1) {
    const size_t h = a[0];
    if (h + 2 > size || h < 22) return fail("header runs past the archive");
    const size_t n = a[21];
    if (22 + n + 2 > h + 2) return fail("name runs past the header");
    m.name.assign(reinterpret_cast<const char*>(a + 22), n);
    m.crc = uint16_t(Get16(a + 22 + n));
    dataAt = h + 2;
    if (m.level == 1) {
      // Extensions follow the basic header and count in the packed size.
      for (size_t next = Get16(a + h); next != 0;) {
        if (dataAt + next > size || next < 3) return fail("extension runs past the archive");
        if (a[dataAt] == 0x01) m.name.assign(reinterpret_cast<const char*>(a + dataAt + 1), next - 3);
        const size_t cur = next;
        next = Get16(a + dataAt + cur - 2);
        dataAt += cur;
        if (packed < cur) return fail("extensions larger than the packed size");
        packed -= uint32_t(cur);
      }
    }
  } else if (m.level == 2) {
    const size_t h = Get16(a);
    if (h > size || h < 26) return fail("header runs past the archive");
    m.crc = uint16_t(Get16(a + 21));
    m.name.clear();
    for (size_t at = 24, next = Get16(a + 24); next != 0;) {
      at += 2;  // now at the extension's type byte
      if (at + next > h || next < 3) return fail("extension runs past the header");
      if (a[at] == 0x01) m.name.assign(reinterpret_cast<const char*>(a + at + 1), next - 3);
      at += next - 2;
      next = Get16(a + at);
    }
    dataAt = h;
  } else {
    return fail("header level above 2");
  }
  if (dataAt + packed > size) return fail("packed data runs past the archive");
  m.packed.assign(a + dataAt, a + dataAt + packed);
  return true;
}

}  // namespace kxpack
