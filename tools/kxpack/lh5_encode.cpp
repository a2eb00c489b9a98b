// -lh5- encoder: binary-tree match finder, cost-based parsing iterated with each block's own code
// lengths, block boundaries chosen by total size, package-merge code lengths and shortest headers.
//
// Stream format written here (bits most significant first, no alignment):
//   block:   u16 symbol count, length-code lengths, main-code lengths, distance-code lengths,
//            then the symbols
//   main symbol s: 0..255 a literal byte; 256..509 a match of length s - 253, followed by the
//            distance class j (0..13) and, for j > 1, j - 1 extra bits; the distance value is 0 for
//            j = 0, else 2^(j-1) + extra, and the match copies from value + 1 bytes back
//   lengths of the length code (19 symbols) and of the distance code (14): a count (5 or 4 bits)
//            and that many lengths in the short form (3 bits, 7 and above as 111 then ones and a
//            closing 0); the length code has a 2-bit zero run behind its third length
//   main-code lengths: a 9-bit count and length-code symbols: 0 one zero, 1 + 4 bits 3..18
//            zeros, 2 + 9 bits 20..531 zeros, 3..18 the lengths 1..16
//   a count of 0 is followed by the one symbol of the code (5, 9 or 4 bits), coded in no bits.
#include "lh5_encode.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace kxpack {
namespace {

constexpr uint32_t kWindow = 8192;     // a distance value d (0..8191) reaches d + 1 bytes back
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 256;
constexpr int kNumMain = 510;          // 256 literals and the match lengths 3..256
constexpr int kNumDist = 14;           // distance classes
constexpr int kNumLenCode = 19;        // the code that carries the main-code lengths
constexpr int kMaxBits = 16;           // longest code any decoder accepts
constexpr size_t kBlockLimit = 65535;  // the block's symbol count is a 16-bit field
constexpr size_t kSegment = size_t(1) << 20;  // input parsed and split in pieces of this size
constexpr int kSegmentPasses = 4;      // whole-segment parses before the split
constexpr size_t kGrain = 256;         // symbols between the block boundaries first considered,
constexpr size_t kMaxCuts = 1024;      // ... or more, to consider at most this many per segment
constexpr int kStartPasses = 12;       // passes from each further starting point of a block

inline int DistClass(uint32_t d) { return d == 0 ? 0 : 32 - __builtin_clz(d); }
inline int ExtraBits(int cls) { return cls > 1 ? cls - 1 : 0; }
inline int ShortFormBits(int v) { return v < 7 ? 3 : v - 3; }

// ---------------------------------------------------------------------------------------------
// Bit output, most significant bit first.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    if (bits == 0) return;
    acc_ = (acc_ << bits) | (value & ((uint64_t(1) << bits) - 1));
    count_ += bits;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(uint8_t(acc_ >> count_));
    }
  }
  void PutShortForm(int v) {
    if (v < 7) {
      Put(uint32_t(v), 3);
      return;
    }
    Put(7, 3);
    for (int i = 7; i < v; ++i) Put(1, 1);
    Put(0, 1);
  }
  uint64_t Bits() const { return uint64_t(out_.size()) * 8 + uint64_t(count_); }
  std::vector<uint8_t> Finish() {
    if (count_ > 0) out_.push_back(uint8_t(acc_ << (8 - count_)));
    count_ = 0;
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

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

// ---------------------------------------------------------------------------------------------
// Match finder: one binary tree of the strings starting at the last 8,192 positions, sorted
// lexicographically, rooted per 3-byte hash. Searching position p walks from the root, newest
// first, and at the same time re-roots the tree at p. Each time a longer match than all nearer
// ones turns up it is reported, so the result is, for every length, the nearest match of at
// least that length.
class MatchFinder {
 public:
  MatchFinder(const uint8_t* data, size_t size)
      : data_(data), size_(size), head_(size_t(1) << kHashBits, kNone), tree_(2 * kCyclic, kNone) {}

  // Appends (length << 16 | distance value) pairs, lengths and distances rising. Must be called
  // for every position, in order.
  void Find(size_t pos, std::vector<uint32_t>& out) {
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

 private:
  static constexpr int kHashBits = 16;
  static constexpr uint32_t kCyclic = 16384;  // more than the window plus the current position
  static constexpr uint32_t kCyclicMask = kCyclic - 1;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr int kMaxDepth = 4096;

  const uint8_t* data_;
  size_t size_;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> tree_;
};

// The matches of every position of a segment.
struct MatchTable {
  size_t base = 0;
  std::vector<uint32_t> start;  // start[i] .. start[i + 1] index list for position base + i
  std::vector<uint32_t> list;

  void Fill(MatchFinder& finder, size_t a, size_t b) {
    base = a;
    start.assign(1, 0);
    list.clear();
    for (size_t pos = a; pos < b; ++pos) {
      finder.Find(pos, list);
      start.push_back(uint32_t(list.size()));
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Symbols and their statistics.
struct Token {
  uint16_t sym;   // main symbol
  uint16_t dist;  // distance value, matches only
  uint32_t Length() const { return sym < 256 ? 1 : sym - 253u; }
};

struct Stats {
  uint32_t main[kNumMain];
  uint32_t dist[kNumDist];
  size_t symbols;

  void Clear() { std::memset(this, 0, sizeof(*this)); }
  void Add(const Token& t) {
    ++main[t.sym];
    if (t.sym >= 256) ++dist[DistClass(t.dist)];
    ++symbols;
  }
  void Remove(const Token& t) {
    --main[t.sym];
    if (t.sym >= 256) --dist[DistClass(t.dist)];
    --symbols;
  }
  static Stats Of(const Token* t, size_t n) {
    Stats s;
    s.Clear();
    for (size_t i = 0; i < n; ++i) s.Add(t[i]);
    return s;
  }
};

// ---------------------------------------------------------------------------------------------
// Code lengths: the optimal lengths of at most maxBits bits. freq has n entries, at least two of
// them not 0, and 2^maxBits covers the used ones. A plain Huffman code serves when it is short
// enough; otherwise package-merge finds the best limited one, and the result is true.
bool LimitedLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lens) {
  int order[kNumMain];
  int m = 0;
  for (int s = 0; s < n; ++s) {
    lens[s] = 0;
    if (freq[s]) order[m++] = s;
  }
  std::sort(order, order + m, [&](int x, int y) { return freq[x] != freq[y] ? freq[x] < freq[y] : x < y; });

  // Huffman by two queues: leaves in weight order, and the merged nodes, which arise in weight
  // order too. Node k < m is leaf order[k].
  uint64_t weight[2 * kNumMain];
  int parent[2 * kNumMain];
  int leaf = 0, inner = m;
  auto takeLightest = [&](int next) {
    if (leaf < m && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  for (int k = 0; k < m; ++k) weight[k] = freq[order[k]];
  for (int next = m; next < 2 * m - 1; ++next) {
    const int x = takeLightest(next), y = takeLightest(next);
    weight[next] = weight[x] + weight[y];
    parent[x] = parent[y] = next;
  }
  int depth[2 * kNumMain];
  depth[2 * m - 2] = 0;
  int longest = 0;
  for (int k = 2 * m - 3; k >= 0; --k) {
    depth[k] = depth[parent[k]] + 1;
    if (k < m) longest = std::max(longest, depth[k]);
  }
  if (longest <= maxBits) {
    for (int k = 0; k < m; ++k) lens[order[k]] = uint8_t(depth[k]);
    return false;
  }

  // Package-merge. Level lists from the deepest up: each is the merge of the leaves with the
  // pairs of the list below; only the weights and which items are pairs are kept.
  static thread_local std::vector<uint64_t> below, cur;
  static thread_local std::vector<uint8_t> isPair[kMaxBits];
  below.clear();
  isPair[0].assign(size_t(m), 0);
  for (int i = 0; i < m; ++i) below.push_back(freq[order[i]]);
  for (int level = 1; level < maxBits; ++level) {
    cur.clear();
    std::vector<uint8_t>& flags = isPair[level];
    flags.clear();
    const size_t pairs = below.size() / 2;
    size_t l = 0, pair = 0;
    while (l < size_t(m) || pair < pairs) {
      const uint64_t pw = pair < pairs ? below[2 * pair] + below[2 * pair + 1] : UINT64_MAX;
      if (l < size_t(m) && freq[order[l]] <= pw) {
        cur.push_back(freq[order[l++]]);
        flags.push_back(0);
      } else {
        cur.push_back(pw);
        flags.push_back(1);
        ++pair;
      }
    }
    below.swap(cur);
  }
  // The first 2m - 2 items of the top list make the code; every leaf taken at a level adds a bit.
  size_t take = size_t(2 * m - 2);
  for (int level = maxBits - 1; level >= 0 && take > 0; --level) {
    const std::vector<uint8_t>& flags = isPair[level];
    size_t leaves = 0, pairs = 0;
    for (size_t i = 0; i < take; ++i) (flags[i] ? pairs : leaves)++;
    for (size_t i = 0; i < leaves; ++i) ++lens[order[i]];
    take = 2 * pairs;
  }
  return true;
}

int CeilLog2(int n) {
  int b = 0;
  while ((1 << b) < n) ++b;
  return b;
}

// Canonical codes: shorter codes first, within a length in symbol order.
void CanonicalCodes(const uint8_t* lens, int n, uint16_t* codes) {
  uint32_t count[kMaxBits + 1] = {}, next[kMaxBits + 2] = {};
  for (int s = 0; s < n; ++s) count[lens[s]]++;
  count[0] = 0;
  uint32_t code = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (int s = 0; s < n; ++s)
    if (lens[s]) codes[s] = uint16_t(next[lens[s]]++);
}

// ---------------------------------------------------------------------------------------------
// The codes of one block and the exact size of its header and symbols.
struct LenToken {
  uint8_t sym;     // length-code symbol
  uint16_t extra;  // run count field of symbols 1 and 2
};

struct BlockCodes {
  uint8_t mainLen[kNumMain];
  uint8_t distLen[kNumDist];
  uint8_t lenLen[kNumLenCode];
  int mainOnly = -1, distOnly = -1, lenOnly = -1;  // the symbol of a count-0 code, or -1
  bool limited = false;  // the main code's optimal lengths exceeded 16 bits
  int lenCount = 0;  // a larger count field for the length code than its lengths need
  std::vector<LenToken> lenTokens;                 // the main-code lengths, as written
  uint64_t headerBits = 0;
  uint64_t bodyBits = 0;
  uint64_t Total() const { return headerBits + bodyBits; }
};

// Bits of a length-code or distance-code length set (size entries) as WriteAuxLengths writes it.
int AuxHeaderBits(const uint8_t* lens, int size, int countWidth, int special, int minCount = 0) {
  int n = minCount;
  for (int i = 0; i < size; ++i)
    if (lens[i]) n = std::max(n, i + 1);
  int bits = countWidth;
  for (int i = 0; i < n;) {
    bits += ShortFormBits(lens[i]);
    ++i;
    if (i == special) {
      bits += 2;
      for (int z = 0; z < 3 && i < n && lens[i] == 0; ++z) ++i;
    }
  }
  return bits;
}

// Cheapest way to write a run of r zero lengths, for every r up to 510, given the cost of the
// three run symbols (their code length plus their count field).
struct ZeroRunPlan {
  double cost[kNumMain + 1];
  uint16_t take[kNumMain + 1];  // zeros covered by the last symbol of the best plan
  uint8_t sym[kNumMain + 1];

  void Build(double c0, double c1, double c2) {
    cost[0] = 0;
    double prefixMin = 0;  // min cost[0 .. r - 20]
    int prefixArg = 0;
    for (int r = 1; r <= kNumMain; ++r) {
      cost[r] = cost[r - 1] + c0;
      sym[r] = 0;
      take[r] = 1;
      for (int k = 3; k <= 18 && k <= r; ++k) {
        const double c = cost[r - k] + c1;
        if (c < cost[r]) cost[r] = c, sym[r] = 1, take[r] = uint16_t(k);
      }
      if (r >= 20) {
        if (cost[r - 20] < prefixMin || r == 20) prefixMin = cost[r - 20], prefixArg = r - 20;
        const double c = prefixMin + c2;
        if (c < cost[r]) cost[r] = c, sym[r] = 2, take[r] = uint16_t(r - prefixArg);
      }
    }
  }
  void Emit(int r, std::vector<LenToken>& out) const {
    const size_t first = out.size();
    for (; r > 0; r -= take[r]) {
      const int k = take[r];
      out.push_back({sym[r], uint16_t(sym[r] == 1 ? k - 3 : sym[r] == 2 ? k - 20 : 0)});
    }
    std::reverse(out.begin() + long(first), out.end());
  }
};

// Designs the length code that carries mainLen: the run split and the code lengths together,
// alternating until the header stops shrinking.
void DesignLenCode(BlockCodes& bc, int rounds) {
  int n = 0;
  for (int s = 0; s < kNumMain; ++s)
    if (bc.mainLen[s]) n = s + 1;
  const int runExtra[3] = {0, 4, 9};
  static const ZeroRunPlan firstPlan = [] {  // for a first guess of the run symbols' lengths
    ZeroRunPlan p;
    p.Build(3.0, 4.0 + 4, 5.0 + 9);
    return p;
  }();
  double symCost[3];
  uint64_t bestBits = UINT64_MAX;
  BlockCodes trial;
  ZeroRunPlan later;
  for (int round = 0; round < rounds; ++round) {
    if (round > 0) later.Build(symCost[0] + runExtra[0], symCost[1] + runExtra[1], symCost[2] + runExtra[2]);
    const ZeroRunPlan& plan = round == 0 ? firstPlan : later;
    trial.lenTokens.clear();
    for (int i = 0; i < n;) {
      if (bc.mainLen[i]) {
        trial.lenTokens.push_back({uint8_t(bc.mainLen[i] + 2), 0});
        ++i;
        continue;
      }
      int r = 0;
      while (i + r < n && bc.mainLen[i + r] == 0) ++r;
      plan.Emit(r, trial.lenTokens);
      i += r;
    }
    uint32_t freq[kNumLenCode] = {};
    uint64_t extraBits = 0;
    for (const LenToken& t : trial.lenTokens) {
      ++freq[t.sym];
      extraBits += t.sym < 3 ? runExtra[t.sym] : 0;
    }
    int used = 0, only = 0;
    for (int s = 0; s < kNumLenCode; ++s)
      if (freq[s]) ++used, only = s;
    uint64_t bits = UINT64_MAX;
    uint8_t lens[kNumLenCode];
    trial.lenOnly = used == 1 ? only : -1;
    if (used == 1) {
      std::memset(trial.lenLen, 0, sizeof trial.lenLen);
      bits = 10 + 9 + extraBits;  // the count-0 form: every length-code symbol takes no bits
    } else {
      for (int limit = std::max(CeilLog2(used), 2); limit <= kMaxBits; ++limit) {
        LimitedLengths(freq, kNumLenCode, limit, lens);
        uint64_t b = 9 + extraBits + uint64_t(AuxHeaderBits(lens, kNumLenCode, 5, 3));
        int longest = 0;
        for (int s = 0; s < kNumLenCode; ++s) {
          b += uint64_t(freq[s]) * lens[s];
          longest = std::max<int>(longest, lens[s]);
        }
        if (b < bits) bits = b, std::memcpy(trial.lenLen, lens, sizeof lens);
        if (longest < limit) break;  // no longer limited: larger limits give the same code
      }
    }
    if (bits >= bestBits) break;
    bestBits = bits;
    bc.lenOnly = trial.lenOnly;
    std::memcpy(bc.lenLen, trial.lenLen, sizeof bc.lenLen);
    bc.lenTokens.swap(trial.lenTokens);
    for (int s = 0; s < 3; ++s)
      symCost[s] = trial.lenOnly >= 0 ? (trial.lenOnly == s ? 0.0 : 8.0) : (trial.lenLen[s] ? trial.lenLen[s] : 6.0);
  }
  bc.headerBits += bestBits;  // includes the main count field
}

// Designs all three codes of a block for the given statistics. rounds: how hard to work on
// the length code (1 is a good estimate, 3 or 4 finds the smallest header).
void DesignBlock(const Stats& st, int rounds, BlockCodes& bc) {
  bc.headerBits = 16;
  bc.lenCount = 0;
  bc.limited = false;
  bc.bodyBits = 0;
  bc.lenTokens.clear();
  std::memset(bc.mainLen, 0, sizeof bc.mainLen);
  std::memset(bc.distLen, 0, sizeof bc.distLen);
  std::memset(bc.lenLen, 0, sizeof bc.lenLen);

  int used = 0, only = 0;
  for (int s = 0; s < kNumMain; ++s)
    if (st.main[s]) ++used, only = s;
  if (used <= 1) {
    bc.mainOnly = only;
    bc.lenOnly = 0;            // never used: the main code needs no lengths
    bc.headerBits += 10 + 18;  // both codes in the count-0 form
  } else {
    bc.mainOnly = bc.lenOnly = -1;
    bc.limited = LimitedLengths(st.main, kNumMain, kMaxBits, bc.mainLen);
    for (int s = 0; s < kNumMain; ++s) bc.bodyBits += uint64_t(st.main[s]) * bc.mainLen[s];
    DesignLenCode(bc, rounds);
  }

  used = 0, only = 0;
  for (int j = 0; j < kNumDist; ++j) {
    if (st.dist[j]) ++used, only = j;
    bc.bodyBits += uint64_t(st.dist[j]) * ExtraBits(j);
  }
  if (used <= 1) {
    bc.distOnly = only;
    bc.headerBits += 8;
  } else {
    bc.distOnly = -1;
    // A tighter limit can pay for itself: lengths of 7 and more take extra header bits.
    uint64_t best = UINT64_MAX;
    uint8_t lens[kNumDist];
    for (int limit = CeilLog2(used); limit <= kMaxBits; ++limit) {
      LimitedLengths(st.dist, kNumDist, limit, lens);
      uint64_t codeBits = 0;
      int longest = 0;
      for (int j = 0; j < kNumDist; ++j) {
        codeBits += uint64_t(st.dist[j]) * lens[j];
        longest = std::max<int>(longest, lens[j]);
      }
      if (codeBits + uint64_t(AuxHeaderBits(lens, kNumDist, 4, -1)) < best) {
        best = codeBits + uint64_t(AuxHeaderBits(lens, kNumDist, 4, -1));
        std::memcpy(bc.distLen, lens, sizeof lens);
      }
      if (longest < limit) break;  // no longer limited: larger limits give the same code
    }
    const uint64_t header = uint64_t(AuxHeaderBits(bc.distLen, kNumDist, 4, -1));
    bc.headerBits += header;
    bc.bodyBits += best - header;
  }
}

// The last block must suit two other decoders. libarchive's reader (bsdtar) refills its 64-bit
// bit cache at a block header and fails when fewer than about eight stream bytes are left
// beyond the bits it holds: a last block of at least 80 bits always leaves enough. jlha loses
// the last symbols of some streams that end exactly on a byte boundary (seen with blocks whose
// symbols take no bits): the stream must end inside a byte. A block that is too short or ends
// on a byte boundary is lengthened by writing the length code's count with trailing zero
// lengths (3 bits each, fewer where the zero run behind the third length covers them); all 19
// entries always make 80 bits.
constexpr uint64_t kMinLastBlockBits = 80;

void FitLastBlock(BlockCodes& bc, uint64_t streamBitsBefore) {
  auto fits = [&] { return bc.Total() >= kMinLastBlockBits && (streamBitsBefore + bc.Total()) % 8 != 0; };
  if (!fits() && bc.lenOnly >= 0) {
    // From the count-0 form to two lengths of 1 bit, which can take trailing zeros.
    const int only = bc.lenOnly, partner = only == 0 ? 1 : 0;
    bc.lenLen[only] = bc.lenLen[partner] = 1;
    bc.lenOnly = -1;
    bc.headerBits += uint64_t(AuxHeaderBits(bc.lenLen, kNumLenCode, 5, 3)) - 10;
    if (bc.mainOnly < 0) bc.headerBits += bc.lenTokens.size();  // each main-code length now 1 bit
  }
  for (int count = 2; count <= kNumLenCode && !fits(); ++count) {
    bc.headerBits += uint64_t(AuxHeaderBits(bc.lenLen, kNumLenCode, 5, 3, count) -
                              AuxHeaderBits(bc.lenLen, kNumLenCode, 5, 3, bc.lenCount));
    bc.lenCount = count;
  }
}

// ---------------------------------------------------------------------------------------------
// Writing a block.

// A length set: the count of entries written (at least minCount; trailing zeros beyond the last
// used entry are written only to reach it), then the entries.
void WriteAuxLengths(BitWriter& bw, const uint8_t* lens, int size, int countWidth, int special,
                     int only, int minCount = 0) {
  if (only >= 0) {
    bw.Put(0, countWidth);
    bw.Put(uint32_t(only), countWidth);
    return;
  }
  int n = minCount;
  for (int i = 0; i < size; ++i)
    if (lens[i]) n = std::max(n, i + 1);
  bw.Put(uint32_t(n), countWidth);
  for (int i = 0; i < n;) {
    bw.PutShortForm(lens[i]);
    ++i;
    if (i == special) {
      int z = 0;
      while (z < 3 && i < n && lens[i] == 0) ++z, ++i;
      bw.Put(uint32_t(z), 2);
    }
  }
}

void WriteBlock(BitWriter& bw, const BlockCodes& bc, const Token* tokens, size_t n) {
  bw.Put(uint32_t(n), 16);
  uint16_t lenCodes[kNumLenCode] = {}, mainCodes[kNumMain] = {}, distCodes[kNumDist] = {};
  if (bc.mainOnly >= 0) {
    WriteAuxLengths(bw, bc.lenLen, kNumLenCode, 5, 3, bc.lenOnly, bc.lenCount);
    bw.Put(0, 9);
    bw.Put(uint32_t(bc.mainOnly), 9);
  } else {
    WriteAuxLengths(bw, bc.lenLen, kNumLenCode, 5, 3, bc.lenOnly, bc.lenCount);
    CanonicalCodes(bc.lenLen, kNumLenCode, lenCodes);
    int count = 0;
    for (int s = 0; s < kNumMain; ++s)
      if (bc.mainLen[s]) count = s + 1;
    bw.Put(uint32_t(count), 9);
    for (const LenToken& t : bc.lenTokens) {
      bw.Put(lenCodes[t.sym], bc.lenLen[t.sym]);
      if (t.sym == 1) bw.Put(t.extra, 4);
      if (t.sym == 2) bw.Put(t.extra, 9);
    }
    CanonicalCodes(bc.mainLen, kNumMain, mainCodes);
  }
  WriteAuxLengths(bw, bc.distLen, kNumDist, 4, -1, bc.distOnly);
  CanonicalCodes(bc.distLen, kNumDist, distCodes);
  for (size_t i = 0; i < n; ++i) {
    const Token& t = tokens[i];
    bw.Put(mainCodes[t.sym], bc.mainLen[t.sym]);
    if (t.sym >= 256) {
      const int j = DistClass(t.dist);
      bw.Put(distCodes[j], bc.distLen[j]);
      if (j > 1) bw.Put(t.dist - (1u << (j - 1)), j - 1);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Cost-based parsing: the cheapest path through the positions of [a, b), where each step is a
// literal or a match of any length 3..256 up to the longest one found, each at the cheapest
// distance class among the matches at least that long.
struct CostModel {
  float lit[256];
  float len[kMaxMatch + 1];
  float dist[kNumDist];  // code and extra bits
};

// Costs from real code lengths. A symbol the code does not hold costs about as much as a symbol
// seen once would, plus a little for its header entry.
void ModelFromCodes(const BlockCodes& bc, const Stats& st, CostModel& cm) {
  const double unusedMain = std::min(16.0, std::log2(double(std::max<size_t>(st.symbols, 2)))) + 2.0;
  float mainCost[kNumMain];
  for (int s = 0; s < kNumMain; ++s) {
    if (bc.mainOnly >= 0)
      mainCost[s] = s == bc.mainOnly ? 0.0f : float(unusedMain);
    else
      mainCost[s] = bc.mainLen[s] ? float(bc.mainLen[s]) : float(unusedMain);
  }
  for (int c = 0; c < 256; ++c) cm.lit[c] = mainCost[c];
  for (uint32_t l = 0; l <= kMaxMatch; ++l) cm.len[l] = l >= kMinMatch ? mainCost[l + 253] : 1e9f;
  uint32_t matches = 0;
  for (int j = 0; j < kNumDist; ++j) matches += st.dist[j];
  const double unusedDist = std::min(16.0, std::log2(double(std::max<uint32_t>(matches, 2)))) + 2.0;
  for (int j = 0; j < kNumDist; ++j) {
    double c;
    if (bc.distOnly >= 0)
      c = j == bc.distOnly ? 0.0 : unusedDist;
    else
      c = bc.distLen[j] ? bc.distLen[j] : unusedDist;
    cm.dist[j] = float(c + ExtraBits(j));
  }
}

// Costs from the statistics themselves (fractional bits).
void ModelFromStats(const Stats& st, CostModel& cm) {
  const double total = double(std::max<size_t>(st.symbols, 1));
  const double unused = std::min(16.0, std::log2(total + 1)) + 2.0;
  float mainCost[kNumMain];
  for (int s = 0; s < kNumMain; ++s)
    mainCost[s] = st.main[s] ? float(std::log2(total / st.main[s])) : float(unused);
  for (int c = 0; c < 256; ++c) cm.lit[c] = mainCost[c];
  for (uint32_t l = 0; l <= kMaxMatch; ++l) cm.len[l] = l >= kMinMatch ? mainCost[l + 253] : 1e9f;
  uint32_t matches = 0;
  for (int j = 0; j < kNumDist; ++j) matches += st.dist[j];
  const double m = double(std::max<uint32_t>(matches, 1));
  for (int j = 0; j < kNumDist; ++j)
    cm.dist[j] = float((st.dist[j] ? std::log2(m / st.dist[j]) : std::min(16.0, std::log2(m + 1)) + 2.0) + ExtraBits(j));
}

// First guess before any statistics exist: literals by their byte frequency, matches by a rough
// price that grows slowly with the length and with the distance.
void InitialModel(const uint8_t* data, size_t a, size_t b, CostModel& cm) {
  uint32_t hist[256] = {};
  for (size_t i = a; i < b; ++i) ++hist[data[i]];
  const double n = double(b - a);
  for (int c = 0; c < 256; ++c) cm.lit[c] = float(std::log2(n / std::max(hist[c], 1u)) + 1.0);
  for (uint32_t l = 0; l <= kMaxMatch; ++l)
    cm.len[l] = l >= kMinMatch ? float(4.0 + std::log2(double(l - 2)) * 1.5) : 1e9f;
  for (int j = 0; j < kNumDist; ++j) cm.dist[j] = float(3.0 + ExtraBits(j));
}

// to[l] = the cheaper of to[l] and a match of length l for l in [lo, hi]; kept apart so that
// it can be compiled for wider vectors where the machine has them.
__attribute__((target_clones("avx2", "default"))) void Relax(int64_t* to, const uint32_t* len,
                                                             uint32_t base, uint32_t dist,
                                                             uint32_t lo, uint32_t hi) {
  for (size_t l = lo; l <= hi; ++l) {
    const int64_t c = int64_t(uint64_t(base + len[l]) << 32 | l << 16 | dist);
    to[l] = c < to[l] ? c : to[l];
  }
}

class Parser {
 public:
  Parser(const uint8_t* data, const MatchTable& table) : data_(data), table_(table) {}

  void Parse(size_t a, size_t b, const CostModel& cm, std::vector<Token>& out) {
    // Costs in 1/16 bit, so that a step's price and choice fit one 64-bit word that orders by
    // price: price << 32 | length << 16 | distance (length 1: a literal).
    uint32_t lit[256], len[kMaxMatch + 1], dist[kNumDist];
    auto fixed = [](float c) { return uint32_t(std::lround(double(c) * 16)); };
    for (int c = 0; c < 256; ++c) lit[c] = fixed(cm.lit[c]);
    for (uint32_t l = kMinMatch; l <= kMaxMatch; ++l) len[l] = fixed(cm.len[l]);
    for (int j = 0; j < kNumDist; ++j) dist[j] = fixed(cm.dist[j]);

    const size_t n = b - a;
    step_.assign(n + 1, INT64_MAX);
    step_[0] = 0;
    const uint32_t* list = table_.list.data();
    const uint32_t* start = table_.start.data() + (a - table_.base);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t p = uint32_t(step_[i] >> 32);
      int64_t* to = step_.data() + i;
      to[1] = std::min(to[1], int64_t(uint64_t(p + lit[data_[a + i]]) << 32 | 1u << 16));
      const uint32_t* m = list + start[i];
      int j = int(list + start[i + 1] - m) - 1;
      if (j < 0) continue;
      // From the longest match down: each length takes the cheapest distance class among the
      // matches at least that long.
      uint32_t top = uint32_t(std::min<size_t>(m[j] >> 16, n - i));
      uint32_t best = UINT32_MAX, bestDist = 0;
      while (top >= kMinMatch) {
        for (; j >= 0 && (m[j] >> 16) >= top; --j) {
          const uint32_t c = dist[DistClass(m[j] & 0xFFFF)];
          if (c < best) best = c, bestDist = m[j] & 0xFFFF;
        }
        const uint32_t bottom = j >= 0 ? std::max(m[j] >> 16, kMinMatch - 1) : kMinMatch - 1;
        const uint32_t base = p + best;
        Relax(to, len, base, bestDist, bottom + 1, top);
        top = bottom;
      }
    }
    const size_t first = out.size();
    for (size_t i = n; i > 0;) {
      const uint32_t l = uint32_t(step_[i] >> 16) & 0xFFFF;
      if (l == 1)
        out.push_back({data_[a + i - 1], 0});
      else
        out.push_back({uint16_t(l + 253), uint16_t(step_[i] & 0xFFFF)});
      i -= l;
    }
    std::reverse(out.begin() + long(first), out.end());
  }

 private:
  const uint8_t* data_;
  const MatchTable& table_;
  std::vector<int64_t> step_;
};

// ---------------------------------------------------------------------------------------------
// A quick estimate of a block's size for choosing boundaries, kept up to date while the block
// grows: the entropy of its symbols with the few tenths of a percent that whole-bit codes add,
// its extra bits, and a header that grows with the number of coded lengths and of zero runs
// between them (the constants fit the exact header sizes of this encoder's blocks on source
// text to within about 40 bits).
class RangeEstimate {
 public:
  void Clear() { *this = RangeEstimate(); }

  // Adds c symbols sym: a main symbol (0..509) or a distance class (510 + class).
  void Add(int sym, uint32_t c) {
    static const std::vector<double> flog = [] {
      std::vector<double> t(kBlockLimit + 1, 0.0);
      for (size_t f = 1; f <= kBlockLimit; ++f) t[f] = double(f) * std::log2(double(f));
      return t;
    }();
    const uint32_t before = count_[sym];
    count_[sym] += c;
    if (sym < kNumMain) {
      sumMain_ += flog[count_[sym]] - flog[before];
      total_ += c;
      flogTotal_ = flog[total_];
      if (before == 0) {
        ++used_;
        const bool left = sym > 0 && count_[sym - 1] > 0;
        const bool right = sym + 1 < kNumMain && count_[sym + 1] > 0;
        usedRuns_ += 1 - int(left) - int(right);
      }
    } else {
      sumDist_ += flog[count_[sym]] - flog[before];
      matches_ += c;
      flogMatches_ = flog[matches_];
      extra_ += double(c) * ExtraBits(sym - kNumMain);
    }
  }

  double Bits() const {
    const int zeroRuns = usedRuns_ - (count_[0] > 0 ? 1 : 0);  // gaps before the last used symbol
    const double entropy = flogTotal_ - sumMain_ + flogMatches_ - sumDist_;
    return 1.004 * entropy + extra_ + 80 + 4.2 * used_ + 4.0 * zeroRuns;
  }

 private:
  uint32_t count_[kNumMain + kNumDist] = {};
  uint32_t total_ = 0, matches_ = 0;
  double sumMain_ = 0, sumDist_ = 0, flogTotal_ = 0, flogMatches_ = 0, extra_ = 0;
  int used_ = 0, usedRuns_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The encoder of one segment: parse, split into blocks, refine each block, write.
struct Block {
  size_t from, to;            // input positions
  std::vector<Token> tokens;  // best parse found
  uint64_t bits = 0;          // its exact size with header
};

class SegmentEncoder {
 public:
  SegmentEncoder(const uint8_t* data, size_t size, const Lh5Options& opt, BitWriter& bw)
      : data_(data), end_(size), opt_(opt), bw_(bw), parser_(data, table_) {}

  void Encode(MatchFinder& finder, size_t a, size_t b) {
    table_.Fill(finder, a, b);

    // Whole-segment parses, each with the costs of the one before, as the start of the split and
    // of each block's own passes. The later passes settle into the better basin of the cost
    // model: on skewed data (few very frequent bytes) one pass from the rough first costs ends
    // up to 10 % larger.
    CostModel cm;
    InitialModel(data_, a, b, cm);
    std::vector<Token> tokens;
    for (int pass = 0; pass < kSegmentPasses; ++pass) {
      if (pass > 0) ModelFromStats(Stats::Of(tokens.data(), tokens.size()), cm);
      tokens.clear();
      parser_.Parse(a, b, cm, tokens);
    }

    std::vector<Block> blocks = Split(tokens, a);
    for (Block& blk : blocks) Refine(blk, false);
    // The refined parse suits other boundaries than the first one did: split it again, refine
    // those blocks harder (from other starting costs too), and keep the smaller result.
    tokens.clear();
    uint64_t bits = 0;
    for (const Block& blk : blocks) {
      tokens.insert(tokens.end(), blk.tokens.begin(), blk.tokens.end());
      bits += blk.bits;
    }
    std::vector<Block> again = Split(tokens, a);
    uint64_t againBits = 0;
    for (Block& blk : again) {
      Refine(blk, true);
      againBits += blk.bits;
    }
    if (againBits < bits) blocks.swap(again);
    for (size_t k = 0; k < blocks.size(); ++k) Emit(blocks[k].tokens, b == end_ && k + 1 == blocks.size());
  }

 private:
  // Chooses block boundaries on a parse: candidate cuts every kGrain symbols, the cheapest
  // sequence of blocks by dynamic programming over estimated block sizes, then each cut moved to
  // the symbol where the exact sizes of the two blocks beside it are smallest.
  std::vector<Block> Split(const std::vector<Token>& tokens, size_t a) {
    const size_t n = tokens.size();
    const size_t limit = opt_.maxBlockSymbols;
    std::vector<size_t> cuts;  // token indices, from 0 to n
    if (!opt_.splitBlocks) {
      for (size_t i = 0; i < n; i += limit) cuts.push_back(i);
      cuts.push_back(n);
    } else {
      // At most about kMaxCuts candidates, which bounds the work for symbol-rich segments.
      const size_t grain = std::min(std::max(kGrain, n / kMaxCuts), std::max<size_t>(1, limit / 4));
      std::vector<size_t> cand;
      for (size_t i = 0; i < n; i += grain) cand.push_back(i);
      cand.push_back(n);
      const size_t c = cand.size();
      // Each grain's symbol counts, sparse: main symbols, then distance classes as 510 + class.
      std::vector<std::pair<uint16_t, uint16_t>> sparse;
      std::vector<size_t> grainStart(c, 0);
      uint32_t hist[kNumMain + kNumDist] = {};
      for (size_t k = 0; k + 1 < c; ++k) {
        grainStart[k] = sparse.size();
        for (size_t i = cand[k]; i < cand[k + 1]; ++i) {
          ++hist[tokens[i].sym];
          if (tokens[i].sym >= 256) ++hist[kNumMain + DistClass(tokens[i].dist)];
        }
        for (int sym = 0; sym < kNumMain + kNumDist; ++sym)
          if (hist[sym]) sparse.push_back({uint16_t(sym), uint16_t(hist[sym])}), hist[sym] = 0;
      }
      grainStart[c - 1] = sparse.size();
      std::vector<double> cost(c, std::numeric_limits<double>::infinity());
      std::vector<size_t> from(c, 0);
      cost[0] = 0;
      RangeEstimate range;
      for (size_t e = 1; e < c; ++e) {
        range.Clear();
        for (size_t s = e; s-- > 0 && cand[e] - cand[s] <= limit;) {
          for (size_t q = grainStart[s]; q < grainStart[s + 1]; ++q) range.Add(sparse[q].first, sparse[q].second);
          const double bits = cost[s] + range.Bits();
          if (bits < cost[e]) cost[e] = bits, from[e] = s;
        }
      }
      for (size_t e = c - 1; e > 0; e = from[e]) cuts.push_back(cand[e]);
      cuts.push_back(0);
      std::reverse(cuts.begin(), cuts.end());
      for (size_t k = 1; k + 1 < cuts.size(); ++k) {
        const size_t coarse = std::max<size_t>(1, grain / 16);
        MoveCut(tokens, cuts, k, grain, coarse);
        if (coarse > 1) MoveCut(tokens, cuts, k, coarse - 1, 1);
      }
    }
    std::vector<Block> blocks;
    size_t pos = a;
    BlockCodes bc;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      Block blk;
      blk.from = pos;
      blk.tokens.assign(tokens.begin() + long(cuts[k]), tokens.begin() + long(cuts[k + 1]));
      for (const Token& t : blk.tokens) pos += t.Length();
      blk.to = pos;
      DesignBlock(Stats::Of(blk.tokens.data(), blk.tokens.size()), 4, bc);
      blk.bits = bc.Total();
      blocks.push_back(std::move(blk));
    }
    return blocks;
  }

  // Moves cut k within reach symbols either way, in steps of step, to where the two blocks
  // beside it cost least.
  void MoveCut(const std::vector<Token>& tokens, std::vector<size_t>& cuts, size_t k, size_t reach,
               size_t step) {
    const size_t lo = cuts[k - 1], hi = cuts[k + 1], limit = opt_.maxBlockSymbols;
    size_t first = cuts[k] > lo + reach ? cuts[k] - reach : lo + 1;
    const size_t last = std::min(cuts[k] + reach, hi - 1);
    if (hi - first > limit) first = hi - limit;
    Stats left = Stats::Of(tokens.data() + lo, first - lo);
    Stats right = Stats::Of(tokens.data() + first, hi - first);
    BlockCodes bc;
    uint64_t best = UINT64_MAX;
    size_t bestCut = cuts[k];
    for (size_t cut = first; cut <= last && cut - lo <= limit; cut += step) {
      DesignBlock(left, 1, bc);
      uint64_t bits = bc.Total();
      DesignBlock(right, 1, bc);
      bits += bc.Total();
      if (bits < best) best = bits, bestCut = cut;
      for (size_t i = cut; i < cut + step && i < hi; ++i) {
        left.Add(tokens[i]);
        right.Remove(tokens[i]);
      }
    }
    cuts[k] = bestCut;
  }

  // Improves the block's parse from its present one and, with moreStarts, also from two other
  // starting costs (the rough first guess, and costs that favour the longest matches), which
  // now and then settle in a better local optimum. Keeps the smallest result.
  void Refine(Block& blk, bool moreStarts) {
    RefineFrom(blk, nullptr, opt_.passes);
    if (!moreStarts) return;
    CostModel start;
    InitialModel(data_, blk.from, blk.to, start);
    RefineFrom(blk, &start, kStartPasses);
    for (int c = 0; c < 256; ++c) start.lit[c] = 9.0f;
    for (uint32_t l = kMinMatch; l <= kMaxMatch; ++l) start.len[l] = 8.0f - 0.01f * float(l);
    for (int j = 0; j < kNumDist; ++j) start.dist[j] = 1.0f;
    RefineFrom(blk, &start, kStartPasses);
  }

  // Parses the block again and again, each time with the costs that the previous parse implies
  // (the first time with the costs first, if given): first from its symbol frequencies
  // (fractional bits), then from the real code lengths, which are what the block will cost. A
  // phase ends early at a fixed point. Keeps the smallest result.
  void RefineFrom(Block& blk, const CostModel* first, int passes) {
    Stats st = Stats::Of(blk.tokens.data(), blk.tokens.size());
    BlockCodes bc;
    CostModel cm;
    std::vector<Token> trial;
    const int frequencyPasses = (passes + 1) / 2;
    for (int pass = 0; pass < passes; ++pass) {
      const bool byLengths = pass >= frequencyPasses;
      if (pass == 0 && first) {
        cm = *first;
      } else if (byLengths) {
        DesignBlock(st, 1, bc);
        ModelFromCodes(bc, st, cm);
      } else {
        ModelFromStats(st, cm);
      }
      trial.clear();
      parser_.Parse(blk.from, blk.to, cm, trial);
      const Stats next = Stats::Of(trial.data(), trial.size());
      const bool fixedPoint = std::memcmp(&next, &st, sizeof st) == 0;
      st = next;
      if (trial.size() <= opt_.maxBlockSymbols) {
        DesignBlock(st, 4, bc);
        if (bc.Total() < blk.bits) {
          blk.bits = bc.Total();
          blk.tokens.swap(trial);
        }
      }
      if (fixedPoint && !(pass == 0 && first)) {
        if (byLengths) break;
        pass = frequencyPasses - 1;
      }
    }
  }

  // Writes tokens as one block, or as several when they exceed the block limit.
  void Emit(const std::vector<Token>& tokens, bool last) {
    const size_t n = tokens.size();
    const size_t pieces = (n + opt_.maxBlockSymbols - 1) / opt_.maxBlockSymbols;
    for (size_t k = 0; k < pieces; ++k) {
      const size_t lo = n * k / pieces, hi = n * (k + 1) / pieces;
      const Stats st = Stats::Of(tokens.data() + lo, hi - lo);
      BlockCodes bc;
      DesignBlock(st, 4, bc);
      if (last && k + 1 == pieces) FitLastBlock(bc, bw_.Bits());
      const uint64_t before = bw_.Bits();
      WriteBlock(bw_, bc, tokens.data() + lo, hi - lo);
      assert(bw_.Bits() - before == bc.Total());  // the sizes the choices rest on are exact
      (void)before;
      if (opt_.stats) {
        Lh5Stats& s = *opt_.stats;
        ++s.blocks;
        s.largestBlock = std::max(s.largestBlock, hi - lo);
        for (int c = 0; c < 256; ++c) s.literals += st.main[c];
        for (int j = 0; j < kNumDist; ++j) s.matches += st.dist[j];
        for (int sym = 0; sym < kNumMain; ++sym) s.longestCode = std::max<int>(s.longestCode, bc.mainLen[sym]);
        for (int j = 0; j < kNumDist; ++j) s.longestCode = std::max<int>(s.longestCode, bc.distLen[j]);
        s.limitedCodes += bc.limited;
      }
    }
  }

  const uint8_t* data_;
  size_t end_;
  const Lh5Options& opt_;
  BitWriter& bw_;
  MatchTable table_;
  Parser parser_;
};

}  // namespace

std::vector<uint8_t> EncodeLh5(const uint8_t* data, size_t size) { return EncodeLh5(data, size, Lh5Options()); }

std::vector<uint8_t> EncodeLh5(const uint8_t* data, size_t size, const Lh5Options& options) {
  Lh5Options opt = options;
  opt.passes = std::max(opt.passes, 1);
  opt.maxBlockSymbols = std::min(std::max<size_t>(opt.maxBlockSymbols, 1), kBlockLimit);
  if (opt.stats) *opt.stats = Lh5Stats();
  BitWriter bw;
  if (size == 0) return bw.Finish();
  MatchFinder finder(data, size);
  SegmentEncoder segment(data, size, opt, bw);
  for (size_t a = 0; a < size; a += kSegment) segment.Encode(finder, a, std::min(size, a + kSegment));
  return bw.Finish();
}

}  // namespace kxpack
