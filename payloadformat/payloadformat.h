// The payload's format: the byte layout of the container resource and of the unpacked archive
// image, and the fixed time stamp of every written file. Constants only; it includes nothing of
// the installer, so the base (the record's first directory offset), the payload, the host tools
// and the tests all build on it.
//
// Container (little-endian):          Archive image:
//   0  u8   Method (0 lzh, 1 word runs)   0   13-byte header (skipped)
//   1  u32  ImageSize (method 0)          13  FileCount entries, back to back:
//   5  ...  compressed stream                   u32 DataOffset, u32 DataSize, u16 DataCrc,
//                                               Path (backslashes, NUL-terminated)
//                                         ..  data region (shared blocks stored once)
#pragma once

#include <stdint.h>

enum {
  MethodLzh = 0,
  MethodWordRuns = 1,
  ContainerHeaderSize = 5,   // Method and ImageSize
  ImageHeaderSize = 13,
  DirectoryStart = 13,
  EntryFixedSize = 11,       // DataOffset, DataSize, DataCrc and the path's NUL
  WordRunStep = 4096,
};

// The fixed local time of every written file: 2000-01-01 03:07:00.
enum : uint16_t { ReleaseStampDate = 0x2821, ReleaseStampTime = 0x18E0 };

// The little-endian u32 at p (every multi-byte field of the container and the image).
inline uint32_t ReadLe32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
