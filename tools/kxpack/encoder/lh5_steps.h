// The steps of the -lh5- encoder, shared by its files and their tests and by nothing else
// (lh5_encode.h is what the encoder offers). Each step has a file of its own:
//   lh5_match.cpp   match finding: which earlier strings each position can copy
//   lh5_parse.cpp   the cost model and parse: which literals and matches stand for a stretch
//   lh5_split.cpp   block splitting: where one block's codes end and the next block's begin
//   lh5_codes.cpp   code design: each block's code lengths and how its header writes them
//   lh5_bits.cpp    bit output: the block as bits, exactly as the code design counted them
//   lh5_encode.cpp  the order of the steps, segment by segment, and what each effort does
//
// Stream format (bits most significant first, no alignment):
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
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lh5_encode.h"

namespace kxpack {
namespace lh5 {

constexpr uint32_t kWindow = 8192;     // a distance value d (0..8191) reaches d + 1 bytes back
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 256;
constexpr int kNumMain = 510;          // 256 literals and the match lengths 3..256
constexpr int kNumDist = 14;           // distance classes
constexpr int kNumLenCode = 19;        // the code that carries the main-code lengths
constexpr int kMaxBits = 16;           // longest code any decoder accepts
constexpr size_t kBlockLimit = 65535;  // the block's symbol count is a 16-bit field

inline int DistClass(uint32_t d) { return d == 0 ? 0 : 32 - __builtin_clz(d); }
inline int ExtraBits(int cls) { return cls > 1 ? cls - 1 : 0; }
inline int ShortFormBits(int v) { return v < 7 ? 3 : v - 3; }

// --- match finding (lh5_match.cpp) -------------------------------------------------------------

// One binary tree of the strings starting at the last 8,192 positions, sorted lexicographically,
// rooted per 3-byte hash.
class MatchFinder {
 public:
  // everyClass: also report, for each farther distance class, the longest match found in it
  // (a farther class can have the shorter code).
  MatchFinder(const uint8_t* data, size_t size, bool everyClass = false);
  // Appends (length << 16 | distance value) pairs, lengths rising: for every length, the nearest
  // match of at least that length (distances rising with the lengths), and with everyClass the
  // farther ones among them. Must be called for every position, in order.
  void Find(size_t pos, std::vector<uint32_t>& out);

 private:
  void Walk(size_t pos, std::vector<uint32_t>& out, std::vector<uint32_t>* farther);

  static constexpr int kHashBits = 16;
  static constexpr uint32_t kCyclic = 16384;  // more than the window plus the current position
  static constexpr uint32_t kCyclicMask = kCyclic - 1;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr int kMaxDepth = 4096;

  const uint8_t* data_;
  size_t size_;
  bool everyClass_;
  std::vector<uint32_t> farther_;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> tree_;
};

// The matches of every position of a segment.
struct MatchTable {
  size_t base = 0;
  std::vector<uint32_t> start;  // start[i] .. start[i + 1] index list for position base + i
  std::vector<uint32_t> list;

  void Fill(MatchFinder& finder, size_t a, size_t b);
};

// --- symbols and their statistics ---------------------------------------------------------------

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

// --- code design (lh5_codes.cpp) -----------------------------------------------------------------

struct LenToken {
  uint8_t sym;     // length-code symbol
  uint16_t extra;  // run count field of symbols 1 and 2
};

// The codes of one block and the exact size of its header and symbols.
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

// The optimal lengths of at most maxBits bits for n frequencies (at least two not 0); true when
// the plain Huffman code was deeper and had to be limited.
bool LimitedLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lens);
// Canonical codes: shorter codes first, within a length in symbol order.
void CanonicalCodes(const uint8_t* lens, int n, uint16_t* codes);
// The complete code of at most 16 bits with the least sum of freq[s] * l + lenCost[l] over the
// used symbols (lenCost has kMaxBits + 1 entries: what writing each length costs); false when
// fewer than two symbols are used.
bool OptimalLengths(const uint32_t* freq, int n, const uint32_t* lenCost, uint8_t* lens);
// Bits of a length-code or distance-code length set as WriteAuxLengths writes it.
int AuxHeaderBits(const uint8_t* lens, int size, int countWidth, int special, int minCount = 0);
// Designs all three codes of a block for the given statistics. rounds: how hard to work on the
// length code (1 is a good estimate, 3 or 4 finds the smallest header); kTunedRounds also
// chooses the main-code lengths again together with what their header entries cost, which
// saves a few bytes per block at several times the work.
constexpr int kTunedRounds = 5;
void DesignBlock(const Stats& st, int rounds, BlockCodes& bc);
// Makes the stream's last block suit other decoders (see lh5_codes.cpp).
void FitLastBlock(BlockCodes& bc, uint64_t streamBitsBefore);

// --- bit output (lh5_bits.cpp) -------------------------------------------------------------------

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
  void PutShortForm(int v);
  uint64_t Bits() const { return uint64_t(out_.size()) * 8 + uint64_t(count_); }
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Writes n tokens as one block with the codes bc.
void WriteBlock(BitWriter& bw, const BlockCodes& bc, const Token* tokens, size_t n);

// --- the cost model and parse (lh5_parse.cpp) ----------------------------------------------------

// The price in bits of each literal, match length and distance class (code and extra bits).
struct CostModel {
  float lit[256];
  float len[kMaxMatch + 1];
  float dist[kNumDist];
};

// Costs from a block's real code lengths.
void ModelFromCodes(const BlockCodes& bc, const Stats& st, CostModel& cm);
// Costs from the statistics themselves (fractional bits).
void ModelFromStats(const Stats& st, CostModel& cm);
// First guess before any statistics exist.
void InitialModel(const uint8_t* data, size_t a, size_t b, CostModel& cm);

// The cheapest parse of [a, b) under a cost model, from the matches of a table.
class Parser {
 public:
  Parser(const uint8_t* data, const MatchTable& table) : data_(data), table_(table) {}
  void Parse(size_t a, size_t b, const CostModel& cm, std::vector<Token>& out);

 private:
  const uint8_t* data_;
  const MatchTable& table_;
  std::vector<int64_t> step_;
};

// A block: its input range and its best parse so far, with the exact size of that parse.
struct Block {
  size_t from, to;            // input positions
  std::vector<Token> tokens;  // best parse found
  uint64_t bits = 0;          // its exact size with header
};

// Improves a block's parse by parsing it again with the costs its present parse implies, passes
// times at most; with moreStarts also from two other starting costs. Keeps the smallest result
// of at most maxSymbols symbols, each sized by DesignBlock with design rounds.
void RefineBlock(Block& blk, const uint8_t* data, Parser& parser, int passes, bool moreStarts,
                 size_t maxSymbols, int design);
// Improves it further by restarts from costs near those of its best parse, shaken at random
// (a fixed sequence, the same on every run), in batches that run on several threads.
void ShakeBlock(Block& blk, const Parser& parser, int restarts, size_t maxSymbols, int design);

// --- block splitting (lh5_split.cpp) -------------------------------------------------------------

// Cuts a parse of the input from position a on into blocks of at most maxSymbols symbols: by
// cost when split is set, else every maxSymbols symbols. With split, the cuts first considered
// lie grain symbols apart (or more, on long segments) before each moves to its best symbol. Each
// block gets its exact size.
constexpr size_t kGrain = 256;
// The spacing the split of n symbols uses for a given grain.
size_t SplitGrain(size_t n, size_t maxSymbols, size_t grain);
// Each block is sized by DesignBlock with design rounds.
std::vector<Block> SplitIntoBlocks(const std::vector<Token>& tokens, size_t a, size_t maxSymbols, bool split,
                                   size_t grain, int design);

}  // namespace lh5
}  // namespace kxpack
