// Match finding decides which earlier strings each position could copy: for every length from 3
// up to the longest match within the 8,192-byte window, the nearest earlier occurrence of at
// least that length (the nearest is the cheapest: its distance class is the lowest). The parse
// chooses among them; nothing here decides whether a match is used. On request it also reports,
// for each farther distance class, the longest match met in that class: the block's distance
// code can make a farther class the cheaper one.
//
// One binary tree of the strings starting at the last 8,192 positions, sorted lexicographically,
// rooted per 3-byte hash. Searching position p walks from the root, newest first, and at the same
// time re-roots the tree at p. Each time a longer match than all nearer ones turns up it is
// reported.
#include <algorithm>

#include "lh5_steps.h"

namespace kxpack {
namespace lh5 {
namespace {

// The length of the common prefix of a and b, at least from and at most limit, given that the
// first from bytes agree; compares 8 bytes at a time.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t from, uint32_t limit) {
  uint32_t len = from;
  while (len + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (x != y) return len + uint32_t(__builtin_ctzll(x ^ y) >> 3);  // the first byte is the lowest
#else
    if (x != y) return len + uint32_t(__builtin_clzll(x ^ y) >> 3);
#endif
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

}  // namespace

MatchFinder::MatchFinder(const uint8_t* data, size_t size, bool everyClass)
    : data_(data), size_(size), everyClass_(everyClass), head_(size_t(1) << kHashBits, kNone), tree_(2 * kCyclic, kNone) {}

void MatchFinder::Find(size_t pos, std::vector<uint32_t>& out) {
  if (!everyClass_) return Walk(pos, out, nullptr);
  // The farther matches join the nearest ones, all in order of length (then distance).
  const size_t first = out.size();
  farther_.clear();
  Walk(pos, out, &farther_);
  if (farther_.empty()) return;
  out.insert(out.end(), farther_.begin(), farther_.end());
  std::sort(out.begin() + long(first), out.end());
}

void MatchFinder::Walk(size_t pos, std::vector<uint32_t>& out, std::vector<uint32_t>* farther) {
  uint32_t classBest[kNumDist] = {};
  const size_t avail = size_ - pos;
  if (avail < kMinMatch) return;  // nothing later searches these last positions
  const uint32_t lenLimit = uint32_t(std::min<size_t>(avail, kMaxMatch));
  const uint8_t* cur = data_ + pos;
  const uint32_t h = (uint32_t(cur[0]) << 16 | uint32_t(cur[1]) << 8 | cur[2]) * 2654435761u >>
                     (32 - kHashBits);
  const uint32_t p = uint32_t(pos);
  uint32_t candidate = head_[h];
  head_[h] = p;
  uint32_t* smaller = &tree_[(p & kCyclicMask) * 2];     // gets the subtree below cur
  uint32_t* larger = &tree_[(p & kCyclicMask) * 2 + 1];  // gets the subtree above cur
  uint32_t lenSmaller = 0, lenLarger = 0, best = kMinMatch - 1;
  for (int depth = kMaxDepth;; --depth) {
    if (candidate == kNone || p - candidate > kWindow || depth == 0) {
      *smaller = *larger = kNone;
      return;
    }
    const uint32_t delta = p - candidate;
    uint32_t* node = &tree_[(candidate & kCyclicMask) * 2];
    const uint8_t* back = cur - delta;
    uint32_t len = std::min(lenSmaller, lenLarger);  // both neighbours share this prefix
    if (back[len] == cur[len]) {
      len = MatchLength(back, cur, len + 1, lenLimit);
      if (farther && len >= kMinMatch) {
        const int cls = DistClass(delta - 1);
        if (len <= best && len > classBest[cls]) farther->push_back(len << 16 | (delta - 1));
        classBest[cls] = std::max(classBest[cls], len);
      }
      if (len > best) {
        best = len;
        out.push_back(len << 16 | (delta - 1));
        if (len == lenLimit) {  // cur replaces the candidate in the tree
          *smaller = node[0];
          *larger = node[1];
          return;
        }
      }
    }
    if (back[len] < cur[len]) {
      *smaller = candidate;
      smaller = node + 1;
      candidate = *smaller;
      lenSmaller = len;
    } else {
      *larger = candidate;
      larger = node;
      candidate = *larger;
      lenLarger = len;
    }
  }
}

void MatchTable::Fill(MatchFinder& finder, size_t a, size_t b) {
  base = a;
  start.assign(1, 0);
  list.clear();
  for (size_t pos = a; pos < b; ++pos) {
    finder.Find(pos, list);
    start.push_back(uint32_t(list.size()));
  }
}

}  // namespace lh5
}  // namespace kxpack
