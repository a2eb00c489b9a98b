// The code design's length choice, against an exhaustive search and against package-merge.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "lh5_steps.h"

namespace {

using namespace kxpack::lh5;

uint64_t CostOf(const uint32_t* freq, const uint8_t* lens, int n, const uint32_t* lenCost) {
  uint64_t c = 0;
  for (int s = 0; s < n; ++s)
    if (lens[s]) c += uint64_t(freq[s]) * lens[s] + lenCost[lens[s]];
  return c;
}

// Every used symbol has a length of 1..16, every other none, and the code is complete.
void ExpectCompleteCode(const uint32_t* freq, const uint8_t* lens, int n) {
  uint64_t space = 0;
  for (int s = 0; s < n; ++s) {
    if (freq[s] == 0) {
      EXPECT_EQ(lens[s], 0) << "symbol " << s;
      continue;
    }
    ASSERT_GE(lens[s], 1) << "symbol " << s;
    ASSERT_LE(lens[s], kMaxBits) << "symbol " << s;
    space += uint64_t(1) << (kMaxBits - lens[s]);
  }
  EXPECT_EQ(space, uint64_t(1) << kMaxBits);
}

// The least cost over every complete code: m used symbols never need more than m - 1 bits.
uint64_t ExhaustiveBest(const uint32_t* freq, int n, const uint32_t* lenCost) {
  int used[16], m = 0;
  for (int s = 0; s < n; ++s)
    if (freq[s]) used[m++] = s;
  uint8_t lens[16] = {};
  uint64_t best = UINT64_MAX;
  for (;;) {
    uint64_t space = 0;
    for (int i = 0; i < m; ++i) space += uint64_t(1) << (m - 1 - lens[used[i]]);
    if (space == uint64_t(1) << (m - 1)) best = std::min(best, CostOf(freq, lens, n, lenCost));
    int i = 0;  // next combination of lengths 1 .. m - 1
    while (i < m && lens[used[i]] == m - 1) lens[used[i++]] = 1;
    if (i == m) return best;
    lens[used[i]] = lens[used[i]] == 0 ? 1 : uint8_t(lens[used[i]] + 1);
    for (int k = 0; k < i; ++k) lens[used[k]] = lens[used[k]] ? lens[used[k]] : 1;
  }
}

TEST(Lh5Codes, OptimalLengthsMatchAnExhaustiveSearch) {
  std::mt19937 rng(12);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int n = 2 + int(rng() % 9);  // up to 10 symbols, some unused
    uint32_t freq[16] = {};
    int used = 0;
    for (int s = 0; s < n; ++s) {
      freq[s] = rng() % 3 == 0 ? 0 : 1 + rng() % (round % 2 ? 5 : 400);
      used += freq[s] != 0;
    }
    if (used < 2 || used > 7) continue;
    uint32_t lenCost[kMaxBits + 1] = {};
    for (int l = 1; l <= kMaxBits; ++l) lenCost[l] = round % 3 == 0 ? 0 : rng() % 12;
    uint8_t lens[16];
    ASSERT_TRUE(OptimalLengths(freq, n, lenCost, lens));
    ExpectCompleteCode(freq, lens, n);
    EXPECT_EQ(CostOf(freq, lens, n, lenCost), ExhaustiveBest(freq, n, lenCost));
  }
}

// Without header prices the result is the optimal code of at most 16 bits, which package-merge
// finds too: on frequencies whose plain Huffman code would be deeper, and on ordinary ones.
TEST(Lh5Codes, OptimalLengthsWithoutHeaderPricesAgreeWithPackageMerge) {
  const uint32_t zero[kMaxBits + 1] = {};
  uint32_t fibonacci[kNumMain] = {}, flat[kNumMain] = {}, sparse[kNumMain] = {};
  uint32_t a = 1, b = 1;
  for (int s = 0; s < 30; ++s) fibonacci[s] = a, b += a, a = b - a;
  for (int s = 0; s < kNumMain; ++s) flat[s] = 1000 + uint32_t(s % 7);
  for (int s = 0; s < kNumMain; s += 5) sparse[s] = 1 + uint32_t(s * s % 97);
  for (const uint32_t* freq : {fibonacci, flat, sparse}) {
    uint8_t ours[kNumMain], merged[kNumMain];
    ASSERT_TRUE(OptimalLengths(freq, kNumMain, zero, ours));
    ExpectCompleteCode(freq, ours, kNumMain);
    LimitedLengths(freq, kNumMain, kMaxBits, merged);
    EXPECT_EQ(CostOf(freq, ours, kNumMain, zero), CostOf(freq, merged, kNumMain, zero));
  }
  const uint32_t one[kNumMain] = {7};
  uint8_t lens[kNumMain];
  EXPECT_FALSE(OptimalLengths(one, kNumMain, zero, lens));
}

// Choosing the main-code lengths with their header prices never makes a block larger, and on
// blocks with many rare symbols it makes them smaller.
TEST(Lh5Codes, TunedDesignIsNeverLargerAndOftenSmaller) {
  std::mt19937 rng(5);
  int smaller = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Stats st;
    st.Clear();
    const int kinds = 20 + int(rng() % 300);
    for (int k = 0; k < kinds; ++k) {
      const int sym = int(rng() % kNumMain);
      const uint32_t count = rng() % 4 == 0 ? 1 + rng() % 3000 : 1 + rng() % 4;
      st.main[sym] += count;
      st.symbols += count;
      if (sym >= 256) st.dist[rng() % kNumDist] += count;
    }
    BlockCodes plain, tuned;
    DesignBlock(st, 4, plain);
    DesignBlock(st, kTunedRounds, tuned);
    uint32_t freq[kNumMain];
    for (int s = 0; s < kNumMain; ++s) freq[s] = st.main[s];
    ExpectCompleteCode(freq, tuned.mainLen, kNumMain);
    EXPECT_LE(tuned.Total(), plain.Total());
    smaller += tuned.Total() < plain.Total();
  }
  EXPECT_GT(smaller, 10);
}

}  // namespace
