#include "image_build.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "jobs.h"
#include "lh5_encode.h"
#include "payload.h"

namespace kxpack {
namespace {

static_assert(kImageHeaderSize == ImageHeaderSize && kImageHeaderSize == DirectoryStart,
              "kxpack and the installer must agree on where the directory starts");
static_assert(sizeof kImageMagic == kVersionAt && kVersionAt + 1 == kCountAt && kCountAt + 2 == kDirectoryCrcAt &&
                  kDirectoryCrcAt + 2 + 2 == kImageHeaderSize,
              "magic, version, count, directory CRC and two reserved bytes fill the header");

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint64_t Fnv1a(const std::vector<uint8_t>& data) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : data) h = (h ^ b) * 1099511628211ull;
  return h;
}

}  // namespace

uint64_t DirectorySize(const std::vector<std::string>& archivePaths) {
  uint64_t size = 0;
  for (const std::string& p : archivePaths) size += EntryFixedSize + p.size();
  return size;
}

PackedImage BuildImage(const std::vector<PackFile>& files) { return BuildImage(files, {}); }

PackedImage BuildImage(const std::vector<PackFile>& files, const std::vector<size_t>& blockOrder) {
  if (files.size() > kMaxEntries) throw std::length_error("too many entries for the image header");

  // Assign each file its block: the first file with a given content opens a new block.
  std::vector<size_t> blockOf(files.size());
  std::vector<size_t> blockFile;  // file index that opened each block
  std::unordered_map<uint64_t, std::vector<size_t>> byHash;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<uint8_t>& data = files[i].data;
    std::vector<size_t>& candidates = byHash[Fnv1a(data) ^ data.size()];
    size_t block = blockFile.size();
    for (size_t b : candidates)
      if (files[blockFile[b]].data == data) {
        block = b;
        break;
      }
    if (block == blockFile.size()) {
      blockFile.push_back(i);
      candidates.push_back(block);
    }
    blockOf[i] = block;
  }

  std::vector<size_t> order = blockOrder;
  if (order.empty()) {
    for (size_t b = 0; b < blockFile.size(); ++b) order.push_back(b);
  } else {
    std::vector<size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t b = 0; b < sorted.size(); ++b)
      if (sorted[b] != b || sorted.size() != blockFile.size())
        throw std::invalid_argument("the block order is not a permutation of the image's blocks");
  }

  std::vector<std::string> paths;
  for (const PackFile& f : files) paths.push_back(f.archivePath);
  uint64_t offset = kImageHeaderSize + DirectorySize(paths);
  std::vector<uint32_t> blockOffset(blockFile.size());
  for (size_t b : order) {
    blockOffset[b] = static_cast<uint32_t>(offset);
    offset += files[blockFile[b]].data.size();
    if (offset > kMaxImageSize) throw std::length_error("image too large");
  }

  PackedImage out;
  out.fileCount = static_cast<uint32_t>(files.size());
  out.blockCount = static_cast<uint32_t>(blockFile.size());
  out.blockFile = blockFile;
  std::vector<uint8_t>& image = out.image;
  image.reserve(static_cast<size_t>(offset));
  image.resize(kImageHeaderSize, 0);
  std::memcpy(image.data(), kImageMagic, sizeof kImageMagic);
  image[kVersionAt] = kImageFormatVersion;
  image[kCountAt] = static_cast<uint8_t>(files.size());
  image[kCountAt + 1] = static_cast<uint8_t>(files.size() >> 8);
  for (size_t i = 0; i < files.size(); ++i) {
    const PackFile& f = files[i];
    uint16_t crc = PayloadCrc16Sliced(f.data.data(), f.data.size(), 0);
    if (f.corruptCrc) crc ^= 0x5A5A;
    PutU32(image, blockOffset[blockOf[i]]);
    PutU32(image, static_cast<uint32_t>(f.data.size()));
    PutU16(image, crc);
    image.insert(image.end(), f.archivePath.begin(), f.archivePath.end());
    image.push_back(0);
  }
  uint16_t directoryCrc = PayloadCrc16Sliced(image.data() + kImageHeaderSize, image.size() - kImageHeaderSize, 0);
  image[kDirectoryCrcAt] = static_cast<uint8_t>(directoryCrc);
  image[kDirectoryCrcAt + 1] = static_cast<uint8_t>(directoryCrc >> 8);
  for (size_t b : order) image.insert(image.end(), files[blockFile[b]].data.begin(), files[blockFile[b]].data.end());
  return out;
}

std::vector<size_t> SimilarityOrder(const PackedImage& directoryOrder, const std::vector<PackFile>& files) {
  constexpr size_t kReach = 8192;     // the -lh5- window
  constexpr size_t kLookahead = 64;   // candidates: the next unplaced blocks in directory order
  constexpr size_t kGram = 8;         // strings compared
  constexpr size_t kStride = 4;       // candidate positions sampled
  constexpr size_t kSlots = 1 << 15;  // hash set of the tail's strings, at most half full
  const std::vector<size_t>& blockFile = directoryOrder.blockFile;
  const size_t n = blockFile.size();
  std::vector<size_t> order;
  if (n == 0) return order;

  std::vector<uint64_t> slotKey(kSlots);
  std::vector<uint32_t> slotStamp(kSlots, 0);
  uint32_t stamp = 0;
  auto slotOf = [](uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 49); };
  auto gramAt = [](const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };

  std::vector<size_t> unplaced;  // directory-order numbers, rising
  for (size_t b = 0; b < n; ++b) unplaced.push_back(b);
  std::vector<uint8_t> tail;  // the last kReach bytes placed
  size_t next = 0;            // the block placed next: the first one to begin with
  for (;;) {
    order.push_back(unplaced[next]);
    unplaced.erase(unplaced.begin() + long(next));
    if (unplaced.empty()) break;
    const std::vector<uint8_t>& placed = files[blockFile[order.back()]].data;
    tail.insert(tail.end(), placed.end() - long(std::min(placed.size(), kReach)), placed.end());
    if (tail.size() > kReach) tail.erase(tail.begin(), tail.end() - long(kReach));

    ++stamp;
    for (size_t i = 0; i + kGram <= tail.size(); ++i) {
      const uint64_t key = gramAt(tail.data() + i);
      size_t slot = slotOf(key);
      while (slotStamp[slot] == stamp && slotKey[slot] != key) slot = (slot + 1) % kSlots;
      slotKey[slot] = key;
      slotStamp[slot] = stamp;
    }
    size_t bestScore = 0;
    next = 0;
    for (size_t c = 0; c < unplaced.size() && c < kLookahead; ++c) {
      const std::vector<uint8_t>& data = files[blockFile[unplaced[c]]].data;
      const size_t span = std::min(data.size(), kReach);
      size_t score = 0;
      for (size_t i = 0; i + kGram <= span; i += kStride) {
        const uint64_t key = gramAt(data.data() + i);
        size_t slot = slotOf(key);
        while (slotStamp[slot] == stamp && slotKey[slot] != key) slot = (slot + 1) % kSlots;
        score += slotStamp[slot] == stamp;
      }
      if (score > bestScore) bestScore = score, next = c;
    }
  }
  return order;
}

namespace {

size_t PackedBytes(const uint8_t* data, size_t size) {
  return EncodeLh5(data, size, Lh5Options()).size();
}

}  // namespace

namespace {

// From the directory order, moves single blocks (by at most reach places) to where the sum of the
// worths of neighbours, worth(a, b) for b right behind a, grows; first found first, until no
// move does. worth is 0 for blocks further apart in directory order than it was measured for.
template <typename Worth>
std::vector<size_t> ArrangeByWorth(size_t n, size_t reach, const Worth& worth) {
  std::vector<size_t> order(n);
  for (size_t b = 0; b < n; ++b) order[b] = b;
  constexpr size_t kNone = SIZE_MAX;
  auto w = [&](size_t a, size_t b) { return a == kNone || b == kNone ? 0L : worth(a, b); };
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t from = 0; from < n; ++from) {
      const size_t x = order[from];
      const size_t before = from > 0 ? order[from - 1] : kNone, after = from + 1 < n ? order[from + 1] : kNone;
      const long removal = w(before, after) - w(before, x) - w(x, after);
      // Without x the order is rest(0) .. rest(n - 2); x goes before rest(to).
      auto rest = [&](size_t k) { return k == kNone || k >= n - 1 ? kNone : order[k < from ? k : k + 1]; };
      const size_t lo = from > reach ? from - reach : 0, hi = std::min(n - 1, from + reach);
      long bestGain = 0;
      size_t bestTo = from;
      for (size_t to = lo; to <= hi; ++to) {
        if (to == from) continue;
        const size_t left = to > 0 ? rest(to - 1) : kNone, right = rest(to);
        const long gain = removal + w(left, x) + w(x, right) - w(left, right);
        if (gain > bestGain) bestGain = gain, bestTo = to;
      }
      if (bestGain > 0) {
        order.erase(order.begin() + long(from));
        order.insert(order.begin() + long(bestTo), x);
        moved = true;
      }
    }
  }
  return order;
}

}  // namespace

std::vector<size_t> PairOrder(const PackedImage& directoryOrder, const std::vector<PackFile>& files) {
  constexpr size_t kReach = 8192;
  const std::vector<size_t>& blockFile = directoryOrder.blockFile;
  const size_t n = blockFile.size();
  if (n < 2 || n > kPairOrderLimit) return {};
  auto data = [&](size_t b) -> const std::vector<uint8_t>& { return files[blockFile[b]].data; };
  auto head = [&](size_t b) { return std::min(data(b).size(), kReach); };

  // saving[a * n + b]: the bytes that b's first 8,192 bytes pack smaller right behind a's last
  // 8,192 than alone.
  std::vector<long> headAlone(n), tailAlone(n), saving(n * n, 0);
  RunJobs(n * n, [&](size_t k) {
    const size_t a = k / n, b = k % n;
    if (a == b) {
      headAlone[a] = long(PackedBytes(data(a).data(), head(a)));
      tailAlone[a] = long(PackedBytes(data(a).data() + data(a).size() - head(a), head(a)));
      return;
    }
    std::vector<uint8_t> both(data(a).end() - long(head(a)), data(a).end());
    both.insert(both.end(), data(b).begin(), data(b).begin() + long(head(b)));
    saving[k] = -long(PackedBytes(both.data(), both.size()));
  });
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b)
      if (a != b) saving[a * n + b] += tailAlone[a] + headAlone[b];
  return ArrangeByWorth(n, n, [&](size_t a, size_t b) { return saving[a * n + b]; });
}

std::vector<size_t> SharedStringOrder(const PackedImage& directoryOrder, const std::vector<PackFile>& files) {
  constexpr size_t kReach = 8192, kGram = 8, kStride = 4, kSlots = 1 << 15;
  const std::vector<size_t>& blockFile = directoryOrder.blockFile;
  const size_t n = blockFile.size();
  if (n < 2) return {};
  const size_t band = n <= kPairOrderLimit ? n : kSharedStringBand;  // pairs measured either way
  const size_t width = 2 * band + 1;
  auto data = [&](size_t b) -> const std::vector<uint8_t>& { return files[blockFile[b]].data; };
  auto gramAt = [](const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  auto slotOf = [](uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 49); };

  // shared[a * width + band + b - a]: how many sampled 8-byte strings of b's first 8,192 bytes
  // occur in a's last 8,192.
  std::vector<long> shared(n * width, 0);
  RunJobs(n, [&](size_t a) {
    std::vector<uint64_t> key(kSlots);
    std::vector<uint8_t> used(kSlots, 0);
    const std::vector<uint8_t>& tail = data(a);
    for (size_t i = tail.size() - std::min(tail.size(), kReach); i + kGram <= tail.size(); ++i) {
      const uint64_t k = gramAt(tail.data() + i);
      size_t slot = slotOf(k);
      while (used[slot] && key[slot] != k) slot = (slot + 1) % kSlots;
      key[slot] = k;
      used[slot] = 1;
    }
    for (size_t b = a > band ? a - band : 0; b < n && b <= a + band; ++b) {
      if (b == a) continue;
      const std::vector<uint8_t>& head = data(b);
      const size_t span = std::min(head.size(), kReach);
      long count = 0;
      for (size_t i = 0; i + kGram <= span; i += kStride) {
        const uint64_t k = gramAt(head.data() + i);
        size_t slot = slotOf(k);
        while (used[slot] && key[slot] != k) slot = (slot + 1) % kSlots;
        count += used[slot];
      }
      shared[a * width + band + b - a] = count;
    }
  });
  return ArrangeByWorth(n, n <= kPairOrderLimit ? n : 2 * band, [&](size_t a, size_t b) {
    return (a > b ? a - b : b - a) > band ? 0L : shared[a * width + band + b - a];
  });
}

namespace {

// From order on, moves single blocks by at most eight places to wherever the whole image packs
// smallest at the default effort, the best move of each block first, until no move helps (or
// four rounds have passed). Farther moves found less: a block moved far early blocks the better
// moves of its new neighbours. Only for images of at most kPairOrderLimit blocks; else order as it is.
std::vector<size_t> MovedByTrials(std::vector<size_t> order, const std::vector<PackFile>& files,
                                  const PackedImage& directoryOrder) {
  constexpr size_t kReachMoves = 8;
  constexpr int kRounds = 4;
  constexpr size_t kThreads = 16;  // as many as one block's trials
  const size_t n = order.size();
  if (n < 2 || n > kPairOrderLimit || directoryOrder.blockCount != n) return order;
  auto packed = [&](const std::vector<size_t>& o) {
    const PackedImage img = BuildImage(files, o);
    return PackedBytes(img.image.data(), img.image.size());
  };
  size_t best = packed(order);
  for (int round = 0; round < kRounds; ++round) {
    bool improved = false;
    for (size_t from = 0; from < n; ++from) {
      std::vector<std::vector<size_t>> trials;
      for (size_t to = from > kReachMoves ? from - kReachMoves : 0; to < n && to <= from + kReachMoves; ++to) {
        if (to == from) continue;
        std::vector<size_t> t = order;
        const size_t x = t[from];
        t.erase(t.begin() + long(from));
        t.insert(t.begin() + long(to), x);
        trials.push_back(std::move(t));
      }
      std::vector<size_t> sizes(trials.size());
      RunJobs(trials.size(), [&](size_t k) { sizes[k] = packed(trials[k]); }, kThreads);
      size_t pick = SIZE_MAX;
      for (size_t k = 0; k < trials.size(); ++k)
        if (sizes[k] < best) best = sizes[k], pick = k;
      if (pick != SIZE_MAX) order = trials[pick], improved = true;
    }
    if (!improved) break;
  }
  return order;
}

}  // namespace

PackedPayload PackPayload(const std::vector<PackFile>& files, const PackOptions& options) {
  PackedPayload out;
  out.packed = BuildImage(files);
  if (options.directoryOrder || out.packed.blockCount < 2) {
    out.container = MakeContainer(out.packed.image, options.effort);
    return out;
  }
  // The candidates, in the order in which a tie is settled.
  struct Candidate {
    const char* name;
    std::vector<size_t> order;
    PackedImage packed;
    std::vector<uint8_t> container;
  };
  std::vector<Candidate> candidates;
  std::vector<size_t> identity(out.packed.blockCount);
  for (size_t b = 0; b < identity.size(); ++b) identity[b] = b;
  candidates.push_back({"in directory order", identity, std::move(out.packed), {}});
  for (Candidate c : {Candidate{"placed by similarity", SimilarityOrder(candidates[0].packed, files), {}, {}},
                      Candidate{"placed by pair trials", PairOrder(candidates[0].packed, files), {}, {}},
                      Candidate{"placed by shared strings", SharedStringOrder(candidates[0].packed, files), {}, {}}}) {
    bool known = c.order.empty();
    for (const Candidate& k : candidates) known = known || k.order == c.order;
    if (known) continue;
    c.packed = BuildImage(files, c.order);
    candidates.push_back(std::move(c));
  }
  RunJobs(candidates.size(), [&](size_t k) {
    candidates[k].container = MakeContainer(candidates[k].packed.image, options.effort);
  });
  size_t chosen = 0;
  for (size_t k = 1; k < candidates.size(); ++k)
    if (candidates[k].container.size() < candidates[chosen].container.size()) chosen = k;
  if (options.effort == Lh5Effort::kSmallest) {
    std::vector<size_t> moved = MovedByTrials(candidates[chosen].order, files, candidates[0].packed);
    if (moved != candidates[chosen].order) {
      Candidate c{"placed by trial moves", moved, BuildImage(files, moved), {}};
      c.container = MakeContainer(c.packed.image, options.effort);
      if (c.container.size() < candidates[chosen].container.size()) {
        candidates.push_back(std::move(c));
        chosen = candidates.size() - 1;
      }
    }
  }
  out.packed = std::move(candidates[chosen].packed);
  out.container = std::move(candidates[chosen].container);
  out.reordered = chosen > 0;
  out.order = candidates[chosen].name;
  return out;
}

std::vector<uint8_t> MakeContainer(const std::vector<uint8_t>& image, Lh5Effort effort) {
  Lh5Options options;
  options.effort = effort;
  std::vector<uint8_t> stream = EncodeLh5(image.data(), image.size(), options);
  std::vector<uint8_t> container;
  container.reserve(ContainerHeaderSize + stream.size());
  container.push_back(MethodLzh);
  PutU32(container, static_cast<uint32_t>(image.size()));
  container.insert(container.end(), stream.begin(), stream.end());
  return container;
}

std::string PayloadInfoHeader(uint32_t fileCount, uint32_t imageSize) {
  return "// Generated by kxpack pack from the payload folder; do not edit: rebuild instead.\n"
         "// The installer's FileCount and the size of its static image area.\n"
         "#pragma once\n"
         "\n"
         "#include <stdint.h>\n"
         "\n"
         "enum { FileCount = " + std::to_string(fileCount) + " };\n"
         "enum : uint32_t { PayloadImageSize = " + std::to_string(imageSize) + " };\n";
}

}  // namespace kxpack
