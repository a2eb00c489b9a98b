// The -lh5- stream encoder of the payload builder: LZSS with an 8,192-byte window and static
// canonical Huffman codes per block, written as a bare stream (no LHA header, no end marker).
// Any -lh5- decoder turns the stream back into the input.
//
// The encoder finds every useful match (lengths 3 to 256, distances 1 to 8,192), parses each
// block by cost with the block's own code lengths (several passes: parse, build the codes, parse
// again), chooses block boundaries by total size including the block headers, limits code
// lengths to 16 bits by package-merge and writes each header in its shortest form. How many
// passes it makes is the effort: kFast stays within a few tenths of a percent of kSmallest at
// several times its speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxpack {

// What the encoder did; filled when Lh5Options::stats is set.
struct Lh5Stats {
  size_t blocks = 0;          // blocks written
  size_t literals = 0;        // literal symbols
  size_t matches = 0;         // match symbols
  int longestCode = 0;        // longest main or distance code length used, in bits
  size_t limitedCodes = 0;    // blocks whose optimal main code is deeper than 16 bits (a distance
                              // code of 14 classes never is)
  size_t largestBlock = 0;    // most symbols in one block
};

enum class Lh5Effort {
  kFast,      // two whole-segment parses, one split, three refining passes per block
  kSmallest,  // four whole-segment parses, then the refined parse split again (at three
              // spacings of the first cuts, for up to two rounds), six refining passes per block
              // and two more series from other starting costs; the match finder also reports
              // the longest match of each farther distance class; the main-code lengths are
              // chosen together with what their header entries cost; and each final block is
              // parsed again from 32 shaken copies of its costs (a fixed pseudo-random
              // sequence), eight at a time on as many threads
};

struct Lh5Options {
  Lh5Effort effort = Lh5Effort::kFast;
  // Parse passes per block after the block boundaries are chosen; 0: the effort's own (3 or 6).
  // More passes give slightly smaller output and take proportionally longer.
  int passes = 0;
  // Choose block boundaries by cost. Off: one block per 65,535 symbols at most, as they come.
  bool splitBlocks = true;
  // Largest number of symbols in one block (1 to 65,535); smaller values force more blocks.
  size_t maxBlockSymbols = 65535;
  Lh5Stats* stats = nullptr;
};

// Encodes size bytes; the result decodes to exactly those bytes given the length size. The same
// input and options always give the same bytes. Throws std::logic_error should a block ever come
// out at another size than the one its codes were chosen by (a fault of the encoder, checked on
// every block).
std::vector<uint8_t> EncodeLh5(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeLh5(const uint8_t* data, size_t size, const Lh5Options& options);

}  // namespace kxpack
