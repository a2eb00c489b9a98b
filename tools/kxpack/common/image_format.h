// The archive image that kxpack writes and reads back: its header, its limits and the rules
// its paths follow. The builder lays images out by it and the reader checks them against it.
//
// Image (all numbers little-endian; nothing is aligned):
//   0   6 bytes  magic "KXPACK"
//   6   u8       format version (kImageFormatVersion)
//   7   u16      number of directory entries (the installer's FileCount)
//   9   u16      PayloadCrc16 of the directory bytes (offset 13 to the end of the directory)
//   11  u16      0, reserved
//   13  ...      directory: one entry per file, in directory order (see tree_scan.h):
//                  u32 DataOffset, u32 DataSize, u16 DataCrc, backslash path, NUL
//   ..  ...      data region: each distinct content once, blocks back to back; the first begins
//                where the directory ends, the last ends at the image size. Entries with
//                identical content share one block (same DataOffset and DataSize). DataCrc =
//                PayloadCrc16(data, size, 0). The order of the blocks is the builder's: readers
//                find each entry by its offset (see PackPayload in image_build.h).
// The installer skips the 13-byte header. kxpack's readers walk the number of entries it gives
// and check the directory against its CRC, which the per-file CRCs leave unguarded (a damaged
// path would otherwise go unnoticed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kxpack {

constexpr char kImageMagic[6] = {'K', 'X', 'P', 'A', 'C', 'K'};
constexpr uint8_t kImageFormatVersion = 1;
constexpr uint32_t kImageHeaderSize = 13;
constexpr uint32_t kVersionAt = 6, kCountAt = 7, kDirectoryCrcAt = 9;
constexpr uint32_t kMaxEntries = 65535;  // the header's u16 count

// The largest image kxpack writes or reads: the installer holds the whole image in one static
// area of its 32-bit address space, so a larger size field can only be damage.
constexpr uint32_t kMaxImageSize = 1u << 30;

// The installer keeps paths in 260-character buffers (259 characters and the NUL).
constexpr size_t kMaxArchivePathLength = 259;

// Why name (one folder or file name) cannot be created on Windows or carried in the archive;
// empty when it can. Refused: empty names, "." and "..", non-ASCII bytes, control characters,
// any of <>:"/\|?*, a trailing dot or blank, and the device names CON PRN AUX NUL COM1-COM9
// LPT1-LPT9 in any letter case, also with an extension ("nul.txt").
std::string WindowsNameProblem(std::string_view name);

// Why a whole backslash path relative to the installation folder cannot be carried; empty when
// it can. Adds to the name rules: no leading backslash (absolute), no empty component, at most
// kMaxArchivePathLength characters.
std::string ArchivePathProblem(std::string_view path);

// ASCII-only case folding, as the installer's comparisons do it.
std::string FoldCase(std::string_view text);

}  // namespace kxpack
