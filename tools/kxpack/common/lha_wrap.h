// One-file LHA archives around a bare -lh5- stream, so that other LHA tools can read our streams
// and we can read theirs. Only what the cross-checks and the benchmark need: writing a level-0 or
// level-2 header, and finding the first member of an archive with a level 0, 1 or 2 header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxpack {

// The CRC of LHA archives: polynomial 0x8005 bit-reflected (0xA001), start 0, no final XOR.
// "123456789" gives 0xBB3D.
uint16_t LhaCrc16(const uint8_t* data, size_t size, uint16_t start = 0);

struct LhaMember {
  std::string method;            // "-lh5-" and the like
  std::string name;              // as stored, directory separators untouched
  uint32_t originalSize = 0;
  uint16_t crc = 0;              // LhaCrc16 of the original data
  int level = 0;                 // header level
  std::vector<uint8_t> packed;   // the member's compressed data, without any header
};

// An archive holding one file: header (level 0 or 2) with method "-lh5-", the sizes, the CRC of
// original, name and a fixed time stamp; then stream; then the end mark.
std::vector<uint8_t> WrapLh5(const std::vector<uint8_t>& stream, const uint8_t* original,
                             size_t originalSize, const std::string& name, int level);

// Reads the first member of archive. Returns false, with a reason in error, for a truncated or
// unknown header or a level above 2.
bool ReadFirstLhaMember(const uint8_t* archive, size_t size, LhaMember& member, std::string& error);

}  // namespace kxpack
