// The archive image and container that kxpack writes.
//
// Image (all numbers little-endian; nothing is aligned):
//   0   6 bytes  magic "KXPACK"
//   6   u8       format version (kImageFormatVersion)
//   7   u16      number of directory entries (the installer's FileCount)
//   9   u16      PayloadCrc16 of the directory bytes (offset 13 to the end of the directory)
//   11  u16      0, reserved
//   13  ...      directory: one entry per file, in directory order (see tree_scan.h):
//                  u32 DataOffset, u32 DataSize, u16 DataCrc, backslash path, NUL
//   ..  ...      data region: each distinct content once, blocks back to back in the order in
//                which the directory first names them; the first begins where the directory
//                ends, the last ends at the image size. Entries with identical content share one
//                block (same DataOffset and DataSize). DataCrc = PayloadCrc16(data, size, 0).
// The installer skips the 13-byte header. kxpack's readers walk the number of entries it gives
// and check the directory against its CRC, which the per-file CRCs leave unguarded (a damaged
// path would otherwise go unnoticed).
//
// Container: u8 Method 0, u32 ImageSize, then the -lh5- stream of the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxpack {

constexpr char kImageMagic[6] = {'K', 'X', 'P', 'A', 'C', 'K'};
constexpr uint8_t kImageFormatVersion = 1;
constexpr uint32_t kImageHeaderSize = 13;
constexpr uint32_t kVersionAt = 6, kCountAt = 7, kDirectoryCrcAt = 9;
constexpr uint32_t kMaxEntries = 65535;  // the header's u16 count

// The largest image kxpack writes or reads: the installer holds the whole image in one static
// area of its 32-bit address space, so a larger size field can only be damage.
constexpr uint32_t kMaxImageSize = 1u << 30;

struct PackFile {
  std::string archivePath;  // backslash form
  std::vector<uint8_t> data;
  bool corruptCrc = false;  // for tests: store a wrong DataCrc (the data stays right)
};

struct PackedImage {
  std::vector<uint8_t> image;
  uint32_t fileCount = 0;
  uint32_t blockCount = 0;
};

// Size of the directory for these paths (11 bytes plus the path per entry).
uint64_t DirectorySize(const std::vector<std::string>& archivePaths);

// Lays out the image for files, which are already in directory order. The caller has checked the
// paths, the entry count (at most kMaxEntries) and that the result fits kMaxImageSize (throws
// std::length_error otherwise).
PackedImage BuildImage(const std::vector<PackFile>& files);

// Method 0, ImageSize, then EncodeLh5(image).
std::vector<uint8_t> MakeContainer(const std::vector<uint8_t>& image);

// The C++ header that the installer build includes: FileCount and PayloadImageSize.
std::string PayloadInfoHeader(uint32_t fileCount, uint32_t imageSize);

}  // namespace kxpack
