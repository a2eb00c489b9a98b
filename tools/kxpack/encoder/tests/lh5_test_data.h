// Deterministic inputs for the encoder tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lh5test {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n, uint32_t seed);
// C-header-like text: declarations, comments and blank lines from a small vocabulary.
Bytes SourceText(size_t n, uint32_t seed);
// Byte i (0..count-1) occurs Fibonacci(count - i) times, in shuffled order: its optimal code
// is deeper than 16 bits once count is above 17.
Bytes FibonacciBytes(int count, uint32_t seed);

}  // namespace lh5test
