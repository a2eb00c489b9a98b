#include "payload_read.h"

#include <sys/mman.h>
#include <unistd.h>


#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <string_view>
#include <thread>

#include "file_io.h"
#include "image_format.h"
#include "pe_resource.h"

namespace kxpack {
namespace {

constexpr uint32_t kPayloadResourceType = 1000, kPayloadResourceName = 1;
// How much of a path that kxpack could not have written a report shows, and of the reason.
constexpr size_t kShownPathStart = 32, kShownReasonLength = 120;


void AddProblem(DirectoryWalk& walk, std::string text) {
  if (walk.problems.size() < kKeptProblems) walk.problems.push_back(std::move(text));
  ++walk.problemCount;
}

// A kxpack image has its distinct blocks back to back from the end of the directory to the end
// of the image. The installer does not need that, but a payload that breaks it was not written
// by kxpack as it is (a damaged size field, for one).
void CheckDataRegion(const std::map<std::pair<uint32_t, uint32_t>, int>& blocks, uint32_t directoryEnd,
                     uint32_t size, DirectoryWalk& walk) {
  uint64_t covered = 0, lowest = size, highest = directoryEnd;
  for (const auto& block : blocks) {
    uint64_t offset = block.first.first, end = offset + block.first.second;
    covered += block.first.second;
    if (offset < lowest) lowest = offset;
    if (end > highest) highest = end;
  }
  if (lowest != directoryEnd || highest != size || covered != size - uint64_t{directoryEnd})
    AddProblem(walk, "the data blocks do not fill the image back to back: the directory ends at " +
                     std::to_string(directoryEnd) + ", the blocks span " + std::to_string(lowest) + " to " +
                     std::to_string(highest) + " with " + std::to_string(covered) + " bytes, the image has " +
                     std::to_string(size) + " bytes");
}

// Text taken from an image as one line of a report: printable ASCII as it is, other bytes as \xNN,
// cut behind limit shown characters.
std::string Printable(std::string_view text, size_t limit) {
  static const char digits[] = "0123456789ABCDEF";
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (shown.size() >= limit) return shown + "...";
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      shown += "\\x";
      shown += digits[c >> 4];
      shown += digits[c & 15];
    }
  }
  return shown;
}

bool IsPlainPath(std::string_view path) {
  if (path.empty() || path.size() > kMaxArchivePathLength) return false;
  for (unsigned char c : path)
    if (c < 0x20 || c >= 0x7F) return false;
  return true;
}

// How a report names the entry number (from 1) with path: by its path when that is a path kxpack
// could have written; otherwise (a damaged directory, or an image of another encoder whose text
// is read as paths) by its number, with the start of the path quoted.
std::string EntryLabel(std::string_view path, size_t number) {
  if (IsPlainPath(path)) return std::string(path);
  std::string label = "entry " + std::to_string(number);
  if (path.empty()) return label;
  return label + " (path \"" + Printable(path, kShownPathStart) + "\", " + std::to_string(path.size()) + " bytes)";
}

}  // namespace

std::string ShownEntryPath(const char* path) {
  std::string_view p(path);
  if (IsPlainPath(p)) return std::string(p);
  std::string quoted(1, '"');
  quoted += Printable(p, kShownPathStart);
  quoted += '"';
  return quoted;
}

std::string Hex4(uint16_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[i] = digits[v & 15];
  return s;
}

namespace {

// Memory for reading a file of length bytes: large pages from a megabyte on, as for an image;
// below that, ordinary pages (a large page would cost more than the few faults it saves).
ImageMemory AllocateReadMemory(size_t length) {
  constexpr size_t kLargeReadFrom = size_t{1} << 20;
  if (length >= kLargeReadFrom) return AllocateImageMemory(length);
  size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  size_t mapped = (length + page - 1) / page * page;
  void* region = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  return ImageMemory(static_cast<uint8_t*>(region), ImageMemoryRelease{mapped});
}

// ReadWholeFile without a vector's zero fill, into large pages for a large file: the fill and
// a page fault per 4 KB cost about as much as the read itself.
void ReadContainerFile(const std::string& path, LoadedContainer& c) {
  size_t held = 0;
  c.fileSize = ReadWholeFileInto(path, [&](size_t n) {
    ImageMemory larger = AllocateReadMemory(n);
    if (held) std::memcpy(larger.get(), c.file.get(), held);
    c.file = std::move(larger);
    held = n;
    return c.file.get();
  });
}

}  // namespace

LoadedContainer LoadContainer(const std::string& path) {
  LoadedContainer c;
  ReadContainerFile(path, c);
  c.length = c.fileSize;
  if (LooksLikePe(c.file.get(), c.fileSize)) {
    PeResource r;
    std::string why;
    if (!FindPeResource(c.file.get(), c.fileSize, kPayloadResourceType, kPayloadResourceName, &r, &why))
      throw Failure(path, why);
    c.offset = r.fileOffset;
    c.length = r.size;
    c.fromPe = true;
    c.peLanguage = r.language;
  } else if (c.fileSize > 0 && c.file[0] != MethodLzh && c.file[0] != MethodWordRuns) {
    // A bare container begins with its method; a resource with another method is reported as
    // that by UnpackContainer.
    throw Failure(path, "neither a payload container nor a PE file that carries one (a container begins with "
                        "method byte 0 or 1, this file with byte " + std::to_string(c.file[0]) + ")");
  }
  return c;
}

namespace {
constexpr size_t kLargePage = size_t{2} << 20;
}

void ImageMemoryRelease::operator()(uint8_t* p) const { ::munmap(p, length); }

ImageMemory AllocateImageMemory(size_t length) {
  size_t mapped = (length + kLargePage - 1) / kLargePage * kLargePage;
  if (mapped == 0) mapped = kLargePage;
  // Over-allocate by one large page so the image can start on a large-page boundary.
  void* region = ::mmap(nullptr, mapped + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) throw std::bad_alloc();
  uintptr_t start = (reinterpret_cast<uintptr_t>(region) + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  size_t head = start - reinterpret_cast<uintptr_t>(region);
  if (head) ::munmap(region, head);
  if (kLargePage - head) ::munmap(reinterpret_cast<void*>(start + mapped), kLargePage - head);
  ::madvise(reinterpret_cast<void*>(start), mapped, MADV_HUGEPAGE);
  return ImageMemory(reinterpret_cast<uint8_t*>(start), ImageMemoryRelease{mapped});
}

namespace {

// Checks the container's head and allocates its image (capacity bytes, zero-filled, as the
// installer's image area starts); throws Failure as UnpackContainer says.
UnpackedImage AllocateUnpackedImage(const uint8_t* container, size_t length, const std::string& file,
                                    uint32_t* capacityOut) {
  if (length < 1) throw Failure(file, "the payload container is empty");
  UnpackedImage out;
  out.method = container[0];
  uint64_t capacity = 0;
  if (out.method == MethodLzh) {
    if (length < ContainerHeaderSize) throw Failure(file, "the payload container is truncated (no image size)");
    capacity = ReadLe32(container + 1);
    // The limit's own message below comes first for a size above it.
    const size_t streamLength = length - ContainerHeaderSize;
    const uint64_t longest = LongestImageOfStream(streamLength);
    if (capacity <= kMaxImageSize && capacity > longest)
      throw Failure(file, "the payload declares an image of " + std::to_string(capacity) +
                              " bytes, more than a stream of " + std::to_string(streamLength) +
                              " bytes can give (at most " + std::to_string(longest) + "; a damaged container)");
  } else if (out.method == MethodWordRuns) {
    // Each 5-byte record adds at most 255 words.
    capacity = ((length - 1) / 5 + 1) * uint64_t{255 * 4};
  } else {
    throw Failure(file, "unknown payload method " + std::to_string(out.method));
  }
  if (capacity > kMaxImageSize)
    throw Failure(file, "the payload declares an image of " + std::to_string(capacity) +
                            " bytes, more than the limit of " + std::to_string(kMaxImageSize) +
                            " (a damaged container)");
  out.bytes = AllocateImageMemory(capacity);
  *capacityOut = static_cast<uint32_t>(capacity);
  return out;
}

// What the decoding thread tells the checking one: how many image bytes are final (the low 32
// bits) and, in bit 32, that the decoder has ended. One value, so that a waiter sees either.
struct DecodeShared {
  std::atomic<uint64_t> progress{0};
};
constexpr uint64_t kDecoderEnded = uint64_t{1} << 32;

void TellWritten(uint32_t written, void* context) {
  auto* shared = static_cast<DecodeShared*>(context);
  shared->progress.store(written, std::memory_order_release);
  shared->progress.notify_one();
}

void TellEnded(DecodeShared& shared, uint32_t size) {
  shared.progress.store(kDecoderEnded | size, std::memory_order_release);
  shared.progress.notify_one();
}

// Waits until at least need bytes are final or the decoder has ended; gives the final count.
uint32_t WaitForBytes(DecodeShared& shared, uint32_t need) {
  for (;;) {
    uint64_t now = shared.progress.load(std::memory_order_acquire);
    if ((now & 0xFFFFFFFFu) >= need || (now & kDecoderEnded)) return static_cast<uint32_t>(now);
    shared.progress.wait(now, std::memory_order_acquire);
  }
}

// The checking thread: reads the directory of a kxpack image as it is decoded, then the CRC of
// each distinct block, in image order, as far as the decoder has got. Reads only final bytes.
// A foreign header leaves crcs empty (the walk computes them afterwards).
void CrcBlocksBehindDecoder(uint8_t* image, uint32_t capacity, DecodeShared& shared, BlockCrcs& crcs) {
  // First the image's pages, ahead of the decoder: the kernel zero-fills them here, not in the
  // decoder's page faults. The contents stay as they are (zero, or what the decoder wrote).
  ::madvise(image, (capacity + kLargePage - 1) / kLargePage * kLargePage, MADV_POPULATE_WRITE);
  uint32_t have = WaitForBytes(shared, kImageHeaderSize);
  if (have < kImageHeaderSize || std::memcmp(image, kImageMagic, sizeof kImageMagic) != 0) return;
  uint32_t count = image[kCountAt] | image[kCountAt + 1] << 8;

  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  uint32_t cursor = DirectoryStart;
  for (uint32_t i = 0; i < count;) {
    uint32_t at = cursor;
    ArchiveEntry e;
    if (TakeArchiveEntry(image, have, &cursor, &e)) {
      blocks.emplace_back(e.DataOffset, e.DataSize);
      ++i;
      continue;
    }
    cursor = at;
    uint32_t before = have;
    have = WaitForBytes(shared, have + 1);
    if (have == before) break;  // the image ends inside the directory
  }
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

  for (const auto& block : blocks) {
    uint64_t end = uint64_t{block.first} + block.second;
    if (end > UINT32_MAX) continue;
    uint16_t crc = 0;
    uint32_t done = block.first;
    while (done < end) {
      have = WaitForBytes(shared, done + 1);
      if (have <= done) break;  // the image ends inside this block
      uint32_t upTo = have < end ? have : static_cast<uint32_t>(end);
      crc = PayloadCrc16Sliced(image + done, upTo - done, crc);
      done = upTo;
    }
    if (done == end) crcs.emplace(block, crc);
  }
}

// The CRC of an entry's block: from known when it is there, else computed.
uint16_t BlockCrc(const ArchiveEntry& e, const BlockCrcs* known) {
  if (known) {
    auto found = known->find({e.DataOffset, e.DataSize});
    if (found != known->end()) return found->second;
  }
  return PayloadCrc16Sliced(e.Data, e.DataSize, 0);
}

// Below this image size a second thread costs more than the CRCs it overlaps.
constexpr uint32_t kOverlapFrom = 1u << 20;
constexpr uint32_t kReportStep = 1u << 18;

}  // namespace

uint64_t LongestImageOfStream(size_t streamLength) {
  constexpr uint64_t kLongestBlock = uint64_t{65535} * 256, kLeastHeaderBits = 16 + (5 + 5) + (9 + 9) + (4 + 4);
  return (uint64_t{streamLength} * 8 / kLeastHeaderBits + 1) * kLongestBlock;
}

UnpackedImage UnpackContainer(const uint8_t* container, size_t length, const std::string& file) {
  uint32_t capacity = 0;
  UnpackedImage out = AllocateUnpackedImage(container, length, file, &capacity);
  out.size = UnpackPayload(container, length, out.bytes.get(), capacity);
  return out;
}

CheckedImage UnpackAndWalk(const uint8_t* container, size_t length, const std::string& file) {
  CheckedImage checked;
  uint32_t capacity = 0;
  checked.image = AllocateUnpackedImage(container, length, file, &capacity);
  UnpackedImage& image = checked.image;
  if (image.method != MethodLzh || capacity < kOverlapFrom) {
    image.size = UnpackPayload(container, length, image.bytes.get(), capacity);
    checked.walk = WalkDirectory(image.bytes.get(), image.size);
    return checked;
  }
  DecodeShared shared;
  BlockCrcs crcs;
  std::thread checker(CrcBlocksBehindDecoder, image.bytes.get(), capacity, std::ref(shared), std::ref(crcs));
  image.size = DecodeStreamReporting(container + 1, length - 1, image.bytes.get(), capacity, kReportStep,
                                     TellWritten, &shared);
  TellEnded(shared, image.size);
  checker.join();
  checked.walk = WalkDirectory(image.bytes.get(), image.size, &crcs);
  return checked;
}

DirectoryWalk WalkDirectory(const uint8_t* image, uint32_t size, const BlockCrcs* known) {
  DirectoryWalk walk;
  if (size < kImageHeaderSize) {
    AddProblem(walk, "the image is " + std::to_string(size) + " bytes, shorter than its header");
    return walk;
  }
  walk.countFromHeader = std::memcmp(image, kImageMagic, sizeof kImageMagic) == 0;
  if (walk.countFromHeader) {
    if (image[kVersionAt] != kImageFormatVersion)
      AddProblem(walk, "image format version " + std::to_string(image[kVersionAt]) + " is not " +
                       std::to_string(kImageFormatVersion));
    walk.expectedCount = image[kCountAt] | image[kCountAt + 1] << 8;
  } else {
    AddProblem(walk,
        "the image header is not a kxpack header: the payload is damaged or was not made by kxpack (the entry "
        "count is guessed from where the data begins)");
  }

  std::map<std::pair<uint32_t, uint32_t>, int> firstOfBlock;
  std::map<std::string, std::string> folded;  // the installer's file system ignores letter case
  uint32_t cursor = DirectoryStart;
  uint64_t dataStart = size;  // foreign header: the directory ends where the first data begins
  while (walk.countFromHeader ? walk.entries.size() < walk.expectedCount : cursor < dataStart) {
    if (!walk.countFromHeader && walk.entries.size() == kMaxEntries) {
      AddProblem(walk, "the guessed directory goes on past " + std::to_string(kMaxEntries) +
                       " entries, the most an image header can count: the walk stops there");
      break;
    }
    WalkedEntry w;
    w.at = cursor;
    if (!TakeArchiveEntry(image, size, &cursor, &w.entry)) {
      AddProblem(walk, "the directory breaks off at image offset " + std::to_string(w.at) + " after " +
                       std::to_string(walk.entries.size()) + " entries");
      break;
    }
    const ArchiveEntry& e = w.entry;
    const std::string label = EntryLabel(e.Path, walk.entries.size() + 1);
    std::string why = ArchivePathProblem(e.Path);
    if (!IsPlainPath(e.Path)) why = Printable(why, kShownReasonLength);  // it may quote the path
    if (!why.empty()) AddProblem(walk, label + ": cannot be written on Windows: " + why);
    auto same = folded.emplace(FoldCase(e.Path), label);
    if (!same.second && *e.Path)
      AddProblem(walk, label + ": names the same file as " + same.first->second + " (letter case aside)");
    auto first = firstOfBlock.emplace(std::make_pair(e.DataOffset, e.DataSize), static_cast<int>(walk.entries.size()));
    w.sharesWith = first.second ? -1 : first.first->second;
    // A shared block is the same bytes as its first entry's: checked against that entry's CRC.
    if (!e.DataInImage) w.computedCrc = 0;
    else if (w.sharesWith >= 0) w.computedCrc = walk.entries[w.sharesWith].computedCrc;
    else w.computedCrc = BlockCrc(e, known);
    if (!e.DataInImage) {
      AddProblem(walk, label + ": data at offset " + std::to_string(e.DataOffset) + ", " +
                       std::to_string(e.DataSize) + " bytes, lies outside the image of " +
                       std::to_string(size) + " bytes");
    } else if (w.computedCrc != e.DataCrc) {
      AddProblem(walk, label + ": CRC check failed: stored " + Hex4(e.DataCrc) +
                       ", data gives " + Hex4(w.computedCrc));
    }
    if (e.DataInImage && e.DataSize > 0 && e.DataOffset < dataStart) dataStart = e.DataOffset;
    walk.entries.push_back(w);
  }
  if (!walk.countFromHeader) walk.expectedCount = static_cast<uint32_t>(walk.entries.size());
  walk.blockCount = static_cast<uint32_t>(firstOfBlock.size());
  if (walk.countFromHeader && walk.entries.size() == walk.expectedCount) {
    uint16_t stored = static_cast<uint16_t>(image[kDirectoryCrcAt] | image[kDirectoryCrcAt + 1] << 8);
    uint16_t computed = PayloadCrc16Sliced(image + DirectoryStart, cursor - DirectoryStart, 0);
    if (stored != computed)
      AddProblem(walk, "directory CRC check failed: stored " + Hex4(stored) + ", directory gives " +
                       Hex4(computed) + " (paths, offsets or sizes are damaged)");
  }
  if (walk.countFromHeader && walk.problemCount == 0) CheckDataRegion(firstOfBlock, cursor, size, walk);
  return walk;
}

std::string SafeRelativePath(const std::string& archivePath, std::string* why) {
  if (archivePath.empty()) {
    *why = "the path is empty";
    return "";
  }
  if (archivePath.find(':') != std::string::npos) {
    *why = "the path has a drive letter or a colon";
    return "";
  }
  if (archivePath[0] == '\\' || archivePath[0] == '/') {
    *why = "the path is absolute";
    return "";
  }
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t end = archivePath.find_first_of("\\/", start);
    std::string name = archivePath.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name.empty() || name == "." || name == "..") {
      *why = name.empty() ? "the path has an empty component" : "the path has a \"" + name + "\" component";
      return "";
    }
    out += (out.empty() ? "" : "/") + name;
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

}  // namespace kxpack
