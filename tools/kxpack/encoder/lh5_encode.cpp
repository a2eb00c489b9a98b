// The order of the encoder's steps. The input is taken in segments of 1 MB (the match finder
// runs on across them, so matches reach back into the previous segment); each segment is
// parsed as a whole a few times, split into blocks, each block refined, and the blocks written.
// The effort decides how many parses each step makes.
#include "lh5_encode.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "lh5_steps.h"

namespace kxpack {
namespace {

using namespace lh5;

constexpr size_t kSegment = size_t(1) << 20;  // input parsed and split in pieces of this size
constexpr int kMaxSplitRounds = 2;             // at the smallest effort: splits of the refined parse

struct Effort {
  int segmentPasses;  // whole-segment parses before the split
  int passes;         // refining passes per block
  bool secondSplit;   // split the refined parse again, refine harder, keep the smaller
  int design;         // DesignBlock rounds that size every block: 4, or kTunedRounds
  int restarts;       // restarts per final block from shaken costs
};

Effort EffortOf(const Lh5Options& opt) {
  Effort e = opt.effort == Lh5Effort::kSmallest ? Effort{4, 6, true, kTunedRounds, 32} : Effort{2, 3, false, 4, 0};
  if (opt.passes > 0) e.passes = opt.passes;
  return e;
}

class SegmentEncoder {
 public:
  SegmentEncoder(const uint8_t* data, size_t size, const Lh5Options& opt, BitWriter& bw)
      : data_(data), end_(size), opt_(opt), effort_(EffortOf(opt)), bw_(bw), parser_(data, table_) {}

  void Encode(MatchFinder& finder, size_t a, size_t b) {
    table_.Fill(finder, a, b);

    // Whole-segment parses, each with the costs of the one before, as the start of the split and
    // of each block's own passes. The later passes settle into the better basin of the cost
    // model: on skewed data (few very frequent bytes) one pass from the rough first costs ends
    // up to 10 % larger.
    CostModel cm;
    InitialModel(data_, a, b, cm);
    std::vector<Token> tokens;
    for (int pass = 0; pass < effort_.segmentPasses; ++pass) {
      if (pass > 0) ModelFromStats(Stats::Of(tokens.data(), tokens.size()), cm);
      tokens.clear();
      parser_.Parse(a, b, cm, tokens);
    }

    const size_t limit = opt_.maxBlockSymbols;
    const int design = effort_.design;
    std::vector<Block> blocks = SplitIntoBlocks(tokens, a, limit, opt_.splitBlocks, kGrain, design);
    for (Block& blk : blocks) RefineBlock(blk, data_, parser_, effort_.passes, false, limit, design);
    if (effort_.secondSplit) {
      // The refined parse suits other boundaries than the first one did: split it again, with
      // the first cuts considered at several spacings, refine those blocks harder (from other
      // starting costs too), and keep the smallest result; again from that one until no round
      // gains.
      uint64_t bits = 0;
      for (const Block& blk : blocks) bits += blk.bits;
      for (int round = 0; round < kMaxSplitRounds; ++round) {
        tokens.clear();
        for (const Block& blk : blocks) tokens.insert(tokens.end(), blk.tokens.begin(), blk.tokens.end());
        bool gained = false;
        size_t tried = 0;
        for (size_t grain : {kGrain, kGrain / 4, kGrain / 8}) {
          // Long segments space their cuts wider; the same spacing gives the same split.
          const size_t spacing = SplitGrain(tokens.size(), limit, grain);
          if (spacing == tried) continue;
          tried = spacing;
          std::vector<Block> again = SplitIntoBlocks(tokens, a, limit, opt_.splitBlocks, grain, design);
          uint64_t againBits = 0;
          for (Block& blk : again) {
            RefineBlock(blk, data_, parser_, effort_.passes, true, limit, design);
            againBits += blk.bits;
          }
          if (againBits < bits) blocks.swap(again), bits = againBits, gained = true;
        }
        if (!gained) break;
      }
    }
    // Last, restarts from shaken costs, which now and then leave the local optimum that the
    // refinement settled in.
    for (Block& blk : blocks) ShakeBlock(blk, parser_, effort_.restarts, limit, design);
    for (size_t k = 0; k < blocks.size(); ++k) Emit(blocks[k].tokens, b == end_ && k + 1 == blocks.size());
  }

 private:
  // Writes tokens as one block, or as several when they exceed the block limit.
  void Emit(const std::vector<Token>& tokens, bool last) {
    const size_t n = tokens.size();
    const size_t pieces = (n + opt_.maxBlockSymbols - 1) / opt_.maxBlockSymbols;
    for (size_t k = 0; k < pieces; ++k) {
      const size_t lo = n * k / pieces, hi = n * (k + 1) / pieces;
      const Stats st = Stats::Of(tokens.data() + lo, hi - lo);
      BlockCodes bc;
      DesignBlock(st, effort_.design, bc);
      if (last && k + 1 == pieces) FitLastBlock(bc, bw_.Bits());
      const uint64_t before = bw_.Bits();
      WriteBlock(bw_, bc, tokens.data() + lo, hi - lo);
      // Every choice rests on the sizes the code design gives, and the last block's fit for
      // other decoders on the exact stream length: a block of another size is a fault.
      if (bw_.Bits() - before != bc.Total())
        throw std::logic_error("lh5 encoder: a block took " + std::to_string(bw_.Bits() - before) +
                               " bits where its codes were chosen for " + std::to_string(bc.Total()));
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
  Effort effort_;
  BitWriter& bw_;
  MatchTable table_;
  Parser parser_;
};

}  // namespace

std::vector<uint8_t> EncodeLh5(const uint8_t* data, size_t size) { return EncodeLh5(data, size, Lh5Options()); }

std::vector<uint8_t> EncodeLh5(const uint8_t* data, size_t size, const Lh5Options& options) {
  Lh5Options opt = options;
  opt.passes = std::max(opt.passes, 0);
  opt.maxBlockSymbols = std::min(std::max<size_t>(opt.maxBlockSymbols, 1), kBlockLimit);
  if (opt.stats) *opt.stats = Lh5Stats();
  BitWriter bw;
  if (size == 0) return bw.Finish();
  MatchFinder finder(data, size, opt.effort == Lh5Effort::kSmallest);
  SegmentEncoder segment(data, size, opt, bw);
  for (size_t a = 0; a < size; a += kSegment) segment.Encode(finder, a, std::min(size, a + kSegment));
  return bw.Finish();
}

}  // namespace kxpack
