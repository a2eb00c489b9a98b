// The -lh5- stream encoder of the payload builder: LZSS with an 8,192-byte window and static
// canonical Huffman codes per block, written as a bare stream (no LHA header, no end marker).
// Any -lh5- decoder turns the stream back into the input.
//
// The encoder aims at the smallest stream: it finds every useful match (lengths 3 to 256,
// distances 1 to 8,192), parses each block by cost with the block's own code lengths (several
// passes: parse, build the codes, parse again), chooses block boundaries by total size including
// the block headers, limits code lengths to 16 bits by package-merge and writes each header in
// its shortest form.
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

struct Lh5Options {
  // Parse passes per block after the block boundaries are chosen (at least 1). More passes give
  // slightly smaller output and take proportionally longer.
  int passes = 6;
  // Choose block boundaries by cost. Off: one block per 65,535 symbols at most, as they come.
  bool splitBlocks = true;
  // Largest number of symbols in one block (1 to 65,535); smaller values force more blocks.
  size_t maxBlockSymbols = 65535;
  Lh5Stats* stats = nullptr;
};

// Encodes size bytes; the result decodes to exactly those bytes given the length size.
std::vector<uint8_t> EncodeLh5(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeLh5(const uint8_t* data, size_t size, const Lh5Options& options);

}  // namespace kxpack
