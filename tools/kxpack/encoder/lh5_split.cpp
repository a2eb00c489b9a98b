// Block splitting decides where one block ends and the next begins: each block sends its own
// codes, so a cut pays for a header and gains codes that suit the symbols on each side. Cuts are
// first considered every few hundred symbols and the cheapest sequence of blocks is found by
// dynamic programming over quick size estimates; then each cut moves to the symbol where the
// exact sizes of the two blocks beside it are smallest.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "lh5_steps.h"

namespace kxpack {
namespace lh5 {
namespace {

constexpr size_t kMaxCuts = 1024;  // the grain or more symbols between the cuts first considered, to consider at most this many per segment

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

// Moves cut k within reach symbols either way, in steps of step, to where the two blocks beside
// it cost least.
void MoveCut(const std::vector<Token>& tokens, std::vector<size_t>& cuts, size_t k, size_t reach, size_t step,
             size_t limit) {
  const size_t lo = cuts[k - 1], hi = cuts[k + 1];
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

}  // namespace

size_t SplitGrain(size_t n, size_t limit, size_t grain) {
  return std::min(std::max(grain, n / kMaxCuts), std::max<size_t>(1, limit / 4));
}

std::vector<Block> SplitIntoBlocks(const std::vector<Token>& tokens, size_t a, size_t limit, bool split,
                                   size_t firstGrain, int design) {
  const size_t n = tokens.size();
  std::vector<size_t> cuts;  // token indices, from 0 to n
  if (!split) {
    for (size_t i = 0; i < n; i += limit) cuts.push_back(i);
    cuts.push_back(n);
  } else {
    // At most about kMaxCuts candidates, which bounds the work for symbol-rich segments.
    const size_t grain = SplitGrain(n, limit, firstGrain);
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
      MoveCut(tokens, cuts, k, grain, coarse, limit);
      if (coarse > 1) MoveCut(tokens, cuts, k, coarse - 1, 1, limit);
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
    DesignBlock(Stats::Of(blk.tokens.data(), blk.tokens.size()), design, bc);
    blk.bits = bc.Total();
    blocks.push_back(std::move(blk));
  }
  return blocks;
}

}  // namespace lh5
}  // namespace kxpack
