// Bit output decides nothing: it writes a block, whose codes the code design chose, as bits most
// significant first: the symbol count, the three length sets in the forms the design counted,
// and the symbols with their distance classes and extra bits. The encoder checks that each block
// takes exactly the bits the design said it would.
#include <algorithm>
#include <utility>

#include "lh5_steps.h"

namespace kxpack {
namespace lh5 {
namespace {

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

}  // namespace

void BitWriter::PutShortForm(int v) {
  if (v < 7) {
    Put(uint32_t(v), 3);
    return;
  }
  Put(7, 3);
  for (int i = 7; i < v; ++i) Put(1, 1);
  Put(0, 1);
}

std::vector<uint8_t> BitWriter::Finish() {
  if (count_ > 0) out_.push_back(uint8_t(acc_ << (8 - count_)));
  count_ = 0;
  return std::move(out_);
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

}  // namespace lh5
}  // namespace kxpack
