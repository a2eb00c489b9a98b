// The archive image (laid out as image_format.h says) and the container that kxpack writes.
//
// Container: u8 Method 0, u32 ImageSize, then the -lh5- stream of the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_format.h"
#include "lh5_encode.h"

namespace kxpack {

struct PackFile {
  std::string archivePath;  // backslash form
  std::vector<uint8_t> data;
  bool corruptCrc = false;  // for tests: store a wrong DataCrc (the data stays right)
};

struct PackedImage {
  std::vector<uint8_t> image;
  uint32_t fileCount = 0;
  uint32_t blockCount = 0;
  std::vector<size_t> blockFile;  // per block in directory order: the file that first names it
};

// Size of the directory for these paths (11 bytes plus the path per entry).
uint64_t DirectorySize(const std::vector<std::string>& archivePaths);

// Lays out the image for files, which are already in directory order. The caller has checked the
// paths, the entry count (at most kMaxEntries) and that the result fits kMaxImageSize (throws
// std::length_error otherwise).
// The blocks lie in the order in which the directory first names them, or, with blockOrder, in
// that order: blockOrder[k] is the directory-order number of the k-th block in the image (a
// permutation of 0 .. blockCount - 1, which the caller takes from a directory-order build).
PackedImage BuildImage(const std::vector<PackFile>& files);
PackedImage BuildImage(const std::vector<PackFile>& files, const std::vector<size_t>& blockOrder);

// An order of the blocks (as for BuildImage) that puts blocks which share long strings near each
// other, so that more of each block lies within the 8,192-byte reach of the -lh5- window:
// greedily, the next block is the one among the next 64 not yet placed (in directory order) that
// shares the most 8-byte strings with the last 8,192 bytes placed; ties go to the earlier one.
std::vector<size_t> SimilarityOrder(const PackedImage& directoryOrder, const std::vector<PackFile>& files);

// For images of at most kPairOrderLimit blocks (else empty): an order found by trial packing of
// pairs. Each block's first 8,192 bytes are packed alone and right behind each other block's
// last 8,192 bytes; what that saves is the pair's worth, and single blocks are moved, from the
// directory order on, to wherever the sum of the worths of neighbours grows, until no move does
// (between unrelated blocks the worths are a byte or two either way: the final trial packing
// judges).
constexpr size_t kPairOrderLimit = 64;
std::vector<size_t> PairOrder(const PackedImage& directoryOrder, const std::vector<PackFile>& files);

// An order from the same moves as PairOrder, where a pair's worth is how many sampled 8-byte
// strings of b's first 8,192 bytes occur in a's last 8,192. Up to kPairOrderLimit blocks every
// pair is measured; beyond, only blocks at most kSharedStringBand apart in directory order, and
// a block moves by at most twice that.
constexpr size_t kSharedStringBand = 8;
std::vector<size_t> SharedStringOrder(const PackedImage& directoryOrder, const std::vector<PackFile>& files);

// Method 0, ImageSize, then EncodeLh5(image) at the given effort.
std::vector<uint8_t> MakeContainer(const std::vector<uint8_t>& image, Lh5Effort effort = Lh5Effort::kFast);

struct PackOptions {
  Lh5Effort effort = Lh5Effort::kFast;
  bool directoryOrder = false;  // keep the blocks in directory order, without a trial
};

struct PackedPayload {
  PackedImage packed;
  std::vector<uint8_t> container;
  bool reordered = false;               // the blocks do not lie in directory order
  const char* order = "in directory order";  // which order was kept
};

// Builds the image and its container. Unless told to keep the directory order, packs the image
// in directory order, in SimilarityOrder, PairOrder and SharedStringOrder (at the same time, in
// threads) and keeps the smallest container; a tie goes to the order named first. At the smallest
// effort, on images of at most kPairOrderLimit blocks, single blocks of the kept order then move by
// up to eight places wherever the image packs smaller at the default effort (for up to four
// rounds over all blocks), and that order is kept when it packs smaller at the smallest. The same files and options always give the same bytes.
PackedPayload PackPayload(const std::vector<PackFile>& files, const PackOptions& options);

// The C++ header that the installer build includes: FileCount and PayloadImageSize.
std::string PayloadInfoHeader(uint32_t fileCount, uint32_t imageSize);

}  // namespace kxpack
