// Code design decides, for one block's symbol statistics, the code length of every literal, match
// length and distance class (optimal lengths of at most 16 bits, by package-merge where a plain
// Huffman code is deeper), and how the header writes them: the zero runs and the code of the
// main-code lengths, tighter limits where they make header and symbols smaller together, and
// the count-0 form of a code with one symbol; at the smallest effort also main-code lengths
// chosen together with what writing each length in the header costs. It also gives the exact
// size in bits of the block's header and symbols, which every choice of the parse and the split
// rests on.
#include <algorithm>

#include "lh5_steps.h"

namespace kxpack {
namespace lh5 {
namespace {

int CeilLog2(int n) {
  int b = 0;
  while ((1 << b) < n) ++b;
  return b;
}

}  // namespace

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

// Lengths of at most 16 bits for the used symbols (freq not 0, at least two) that make a complete
// code with the least sum of freq[s] * l + lenCost[l], where lenCost[l] is what the header
// spends on writing the length l. Exact: taken in falling frequency the lengths rise, so a search
// over the symbols in that order and the free code words of the present length finds the best.
bool OptimalLengths(const uint32_t* freq, int n, const uint32_t* lenCost, uint8_t* lens) {
  int used[kNumMain];
  int m = 0;
  for (int s = 0; s < n; ++s)
    if (freq[s]) used[m++] = s;
  if (m < 2) return false;
  std::stable_sort(used, used + m, [&](int x, int y) { return freq[x] > freq[y]; });
  // cost[l][r] for symbols i..: the least cost of the symbols from i on when r code words of
  // length l are free (those before took the rest of the code space); more free words than
  // symbols left would leave the code incomplete. Only the row of i + 1 is kept. how[i][l][r]:
  // 1 gives symbol i the length l, 2 goes a bit deeper.
  constexpr uint32_t kInf = UINT32_MAX;
  const size_t width = size_t(m) + 1, levels = kMaxBits + 1;
  static thread_local std::vector<uint32_t> below, row;
  static thread_local std::vector<uint8_t> how;
  below.assign(levels * width, kInf);
  row.assign(levels * width, kInf);
  how.assign(size_t(m) * levels * width, 0);
  for (int l = 0; l <= kMaxBits; ++l) below[size_t(l) * width] = 0;  // no symbols left, none free
  for (int i = m - 1; i >= 0; --i) {
    const uint32_t f = freq[used[i]];
    uint8_t* choice = how.data() + size_t(i) * levels * width;
    for (int l = kMaxBits; l >= 0; --l) {
      uint32_t* cur = row.data() + size_t(l) * width;
      const uint32_t* rest = below.data() + size_t(l) * width;
      const uint32_t* deeper = l < kMaxBits ? row.data() + size_t(l + 1) * width : nullptr;
      const int top = std::min(m - i, 1 << l);  // no more free words than the length has
      const uint32_t price = f * uint32_t(l) + lenCost[l];
      cur[0] = kInf;
      for (int r = 1; r <= m - i; ++r) {
        uint32_t best = kInf;
        uint8_t c = 0;
        if (r <= top) {
          if (l > 0 && rest[r - 1] != kInf) best = rest[r - 1] + price, c = 1;
          if (deeper && 2 * r <= m - i && deeper[2 * r] < best) best = deeper[2 * r], c = 2;
        }
        cur[r] = best;
        choice[size_t(l) * width + size_t(r)] = c;
      }
    }
    below.swap(row);
  }
  if (below[1] == kInf) return false;  // more than 2^16 symbols: cannot happen here
  auto at = [&](int i, int l, int r) { return (size_t(i) * levels + size_t(l)) * width + size_t(r); };
  for (int s = 0; s < n; ++s) lens[s] = 0;
  for (int i = 0, l = 0, r = 1; i < m;) {
    if (how[at(i, l, r)] == 1)
      lens[used[i++]] = uint8_t(l), --r;
    else
      ++l, r *= 2;
  }
  return true;
}

namespace {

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

// Chooses the main-code lengths again with what the length code spends on each length (a length
// it does not carry yet is priced as its longest), designs the length code for them, and keeps
// them while header and symbols shrink together. Optimal lengths for the symbols alone often
// use a length or two that few symbols share, which the header pays for. Runs right after
// DesignLenCode, while bc's header holds only the symbol count and the length code.
void TuneMainLengths(const Stats& st, BlockCodes& bc) {
  for (int round = 0; round < 4; ++round) {
    uint32_t lenCost[kMaxBits + 1] = {};
    int longest = 0;
    for (int t = 0; t < kNumLenCode; ++t) longest = std::max<int>(longest, bc.lenLen[t]);
    for (int l = 1; l <= kMaxBits; ++l) {
      const int t = l + 2;  // the length-code symbol of length l
      if (bc.lenOnly >= 0)
        lenCost[l] = bc.lenOnly == t ? 0 : 1;
      else
        lenCost[l] = bc.lenLen[t] ? bc.lenLen[t] : uint32_t(longest);
    }
    BlockCodes trial;
    if (!OptimalLengths(st.main, kNumMain, lenCost, trial.mainLen)) return;
    if (std::memcmp(trial.mainLen, bc.mainLen, sizeof bc.mainLen) == 0) return;
    trial.headerBits = 16;  // the symbol count, as bc held before its length code was added
    trial.bodyBits = 0;
    for (int s = 0; s < kNumMain; ++s) trial.bodyBits += uint64_t(st.main[s]) * trial.mainLen[s];
    DesignLenCode(trial, 4);
    if (trial.Total() >= bc.Total()) return;
    std::memcpy(bc.mainLen, trial.mainLen, sizeof bc.mainLen);
    std::memcpy(bc.lenLen, trial.lenLen, sizeof bc.lenLen);
    bc.lenOnly = trial.lenOnly;
    bc.lenTokens.swap(trial.lenTokens);
    bc.headerBits = trial.headerBits;
    bc.bodyBits = trial.bodyBits;
  }
}

}  // namespace

// Bits of a length-code or distance-code length set (size entries) as WriteAuxLengths writes it.
int AuxHeaderBits(const uint8_t* lens, int size, int countWidth, int special, int minCount) {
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

// Designs all three codes of a block for the given statistics (see lh5_steps.h for rounds).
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
    if (rounds >= kTunedRounds) TuneMainLengths(st, bc);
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

}  // namespace lh5
}  // namespace kxpack
