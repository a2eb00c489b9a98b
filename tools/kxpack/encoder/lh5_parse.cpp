// The cost model and parse decide which literals and matches stand for each stretch of input:
// the cheapest path through the positions of a range, where each step is a literal or a match of
// any length 3..256 up to the longest one found, each at the cheapest distance class among the
// matches at least that long, priced by a cost model. The costs come first from a rough guess,
// then from the statistics of the previous parse, and last from the block's real code lengths;
// refining a block parses it again and again that way and keeps the smallest exact result, and
// at the smallest effort it restarts from shaken costs to leave the local optimum it settles in.
#include <algorithm>
#include <cmath>

#include "jobs.h"
#include "lh5_steps.h"

namespace kxpack {
namespace lh5 {
namespace {

constexpr int kStartPasses = 12;  // passes from each further starting point of a block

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

}  // namespace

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

void Parser::Parse(size_t a, size_t b, const CostModel& cm, std::vector<Token>& out) {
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

namespace {

// Parses the block again and again, each time with the costs that the previous parse implies
// (the first time with the costs first, if given): first from its symbol frequencies
// (fractional bits), then from the real code lengths, which are what the block will cost. A
// phase ends early at a fixed point. Keeps the smallest result.
void RefineFrom(Block& blk, Parser& parser, const CostModel* first, int passes, size_t maxSymbols, int design) {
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
    parser.Parse(blk.from, blk.to, cm, trial);
    const Stats next = Stats::Of(trial.data(), trial.size());
    const bool fixedPoint = std::memcmp(&next, &st, sizeof st) == 0;
    st = next;
    if (trial.size() <= maxSymbols) {
      DesignBlock(st, design, bc);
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

}  // namespace

// From its present parse and, with moreStarts, also from two other starting costs (the rough
// first guess, and costs that favour the longest matches), which now and then settle in a better
// local optimum.
void RefineBlock(Block& blk, const uint8_t* data, Parser& parser, int passes, bool moreStarts,
                 size_t maxSymbols, int design) {
  RefineFrom(blk, parser, nullptr, passes, maxSymbols, design);
  if (!moreStarts) return;
  CostModel start;
  InitialModel(data, blk.from, blk.to, start);
  RefineFrom(blk, parser, &start, kStartPasses, maxSymbols, design);
  for (int c = 0; c < 256; ++c) start.lit[c] = 9.0f;
  for (uint32_t l = kMinMatch; l <= kMaxMatch; ++l) start.len[l] = 8.0f - 0.01f * float(l);
  for (int j = 0; j < kNumDist; ++j) start.dist[j] = 1.0f;
  RefineFrom(blk, parser, &start, kStartPasses, maxSymbols, design);
}

// Restarts from shaken costs: the counts of the best parse so far, each scaled by a factor
// between 0.7 and 1.3 from a fixed pseudo-random sequence per restart and block. The restarts of
// a batch all start from the same parse and run at the same time, each on a parser of its own;
// the smallest result of the batch (the first on a tie) is the start of the next batch, so the
// result does not depend on the threads.
void ShakeBlock(Block& blk, const Parser& parser, int restarts, size_t maxSymbols, int design) {
  constexpr int kBatch = 8;
  constexpr int kPasses = 6;
  constexpr uint32_t kSpread = 30;  // percent either way
  for (int first = 0; first < restarts; first += kBatch) {
    const int count = std::min(kBatch, restarts - first);
    const Stats base = Stats::Of(blk.tokens.data(), blk.tokens.size());
    std::vector<Block> tries(size_t(count), blk);
    RunJobs(size_t(count), [&](size_t k) {
      uint64_t state = ((uint64_t(blk.from) << 20) ^ (uint64_t(first) + k)) * 0x9E3779B97F4A7C15ull + 1;
      auto shaken = [&](uint32_t c) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const uint64_t percent = 100 - kSpread + state % (2 * kSpread + 1);
        return c ? std::max<uint32_t>(1, uint32_t(c * percent / 100)) : 0;
      };
      Stats st = base;
      for (int sym = 0; sym < kNumMain; ++sym) st.main[sym] = shaken(st.main[sym]);
      for (int j = 0; j < kNumDist; ++j) st.dist[j] = shaken(st.dist[j]);
      CostModel start;
      ModelFromStats(st, start);
      Parser mine(parser);
      RefineFrom(tries[k], mine, &start, kPasses, maxSymbols, design);
    }, kBatch);
    for (Block& t : tries)
      if (t.bits < blk.bits) blk = std::move(t);
  }
}

}  // namespace lh5
}  // namespace kxpack
