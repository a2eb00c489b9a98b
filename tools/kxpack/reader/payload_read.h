// Reading a payload back: from a bare container or from a built setup.exe, unpacked and walked
// with the installer's own decoder and directory walk, so kxpack sees what the installer sees.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image_format.h"
#include "payload.h"

namespace kxpack {

// Zero-filled memory for an unpacked image, mapped in large pages where the system offers them
// (a multi-megabyte image otherwise costs a page fault per 4 KB).
struct ImageMemoryRelease {
  size_t length;
  void operator()(uint8_t* p) const;
};
using ImageMemory = std::unique_ptr<uint8_t[], ImageMemoryRelease>;
ImageMemory AllocateImageMemory(size_t length);

struct LoadedContainer {
  ImageMemory file;           // the whole input file (in large pages when it is large)
  size_t fileSize = 0;
  size_t offset = 0;          // where the container starts in it
  size_t length = 0;
  bool fromPe = false;
  uint32_t peLanguage = 0;
  const uint8_t* data() const { return file.get() + offset; }
};

// Reads path; a PE file ("MZ") yields its resource type 1000, name 1; any other file must be a
// container, beginning with method byte 0 or 1 (throws Failure).
LoadedContainer LoadContainer(const std::string& path);

struct UnpackedImage {
  ImageMemory bytes;
  uint32_t size = 0;
  uint8_t method = 0;
};

// The most image bytes that a -lh5- stream of streamLength bytes can give, whatever its content.
// Every symbol is read inside a block, and a block has at most 65,535 of them (its u16 count),
// each at most 256 bytes long (the longest match): 16,776,960 bytes. A symbol can take no bits
// at all: a code sent in its count-0 form (a count of 0 and its one symbol) reads that symbol
// from no bits, a distance class of 0 or 1 has no further bits, so a block costs as little as
// its header: 16 bits of count and the length, main and distance codes in that form (5 + 5,
// 9 + 9 and 4 + 4 bits), 52 bits. A stream of n bytes holds at most floor(8n / 52) such headers;
// one block more allows for a last header that runs past the stream's end. That is about 2.6 MB
// per stream byte: a stream of at most 415 bytes cannot give kMaxImageSize.
uint64_t LongestImageOfStream(size_t streamLength);

// Expands the container through UnpackPayload (throws Failure naming file for an unknown method,
// a truncated container, an image size above kMaxImageSize or above what its stream can give).
UnpackedImage UnpackContainer(const uint8_t* container, size_t length, const std::string& file);

struct WalkedEntry {
  ArchiveEntry entry;
  uint32_t at;                // image offset of the entry
  uint16_t computedCrc;       // valid when entry.DataInImage
  int sharesWith;             // index of the first entry with the same block, or -1
};

// How many problems a walk keeps the text of (it counts them all): a badly damaged image can
// have one per entry, and the first ones show what happened.
constexpr size_t kKeptProblems = 20;

struct DirectoryWalk {
  std::vector<WalkedEntry> entries;
  uint32_t expectedCount = 0;  // from the kxpack header, or inferred
  bool countFromHeader = false;
  uint32_t blockCount = 0;
  // Header, truncated directory, data outside the image, CRC: the first kKeptProblems, and how
  // many there are.
  std::vector<std::string> problems;
  size_t problemCount = 0;
};

// The CRC of each distinct data block (DataOffset, DataSize) of an image, for WalkDirectory.
using BlockCrcs = std::map<std::pair<uint32_t, uint32_t>, uint16_t>;

// Walks the directory of image with TakeArchiveEntry. The count comes from the kxpack header;
// without one (a problem in itself) the walk stops where the data region begins (the lowest
// DataOffset seen), or after kMaxEntries entries, the most a header can count. Problems: a
// missing or unknown header, a directory that breaks off, data outside the image, a CRC
// mismatch, a path that fails the name rules or repeats another one letter case aside, and data
// blocks that do not fill the image back to back.
// A block found in known is not computed again.
DirectoryWalk WalkDirectory(const uint8_t* image, uint32_t size, const BlockCrcs* known = nullptr);

// UnpackContainer, then WalkDirectory: the same image and walk. A large method-0 image has the
// CRCs of its blocks computed on a second thread while the stream is decoded behind them.
struct CheckedImage {
  UnpackedImage image;
  DirectoryWalk walk;
};
CheckedImage UnpackAndWalk(const uint8_t* container, size_t length, const std::string& file);

// An entry path as list prints it: as it is when kxpack could have written it (printable ASCII,
// at most kMaxArchivePathLength characters); otherwise quoted, other bytes as \xNN, and its start
// only, so that a damaged or foreign image gives readable lines.
std::string ShownEntryPath(const char* path);

// A CRC as kxpack prints it: four upper-case hexadecimal digits.
std::string Hex4(uint16_t value);

// The relative '/' path to write entry path under (backslashes and slashes both separate);
// empty with *why set when the path is absolute, has a drive letter or a colon, an empty, "."
// or ".." component, so it could land outside the target folder.
std::string SafeRelativePath(const std::string& archivePath, std::string* why);

}  // namespace kxpack
