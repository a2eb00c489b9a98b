// Decoding with the checks every decoder test wants. The input and the image are exactly-sized
// heap buffers, so an overrun is a heap overflow under the sanitizers. A second decode goes into
// a buffer pre-set to another value, with guard bytes around it: the two images must agree on
// every byte the decoder claims to have written (so it wrote them all, the same way twice) and
// keep their pre-set values behind that and in the guards (so it wrote nothing else).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "payload.h"

namespace kxtest {

enum : uint8_t { Unwritten = 0xEE, OtherUnwritten = 0x11 };

// The image after decoding input with the given capacity; bytes never written read Unwritten.
inline std::vector<uint8_t> DecodeChecked(const std::vector<uint8_t>& input, uint32_t capacity,
                                          uint32_t* written) {
  std::vector<uint8_t> exactInput(input);
  std::vector<uint8_t> image(capacity, Unwritten);
  *written = DecodeStream(exactInput.data(), exactInput.size(), image.data(), capacity);
  EXPECT_LE(*written, capacity);
  if (*written > capacity) return image;

  enum { Guard = 64 };
  std::vector<uint8_t> other(capacity + 2 * Guard, OtherUnwritten);
  uint32_t again = DecodeStream(exactInput.data(), exactInput.size(), other.data() + Guard, capacity);
  EXPECT_EQ(again, *written) << "the decoder's state carries over between runs";
  size_t differing = 0;
  for (uint32_t i = 0; i < *written; i++) differing += image[i] != other[Guard + i];
  EXPECT_EQ(differing, 0u) << "bytes left unwritten, or decoded differently the second time";
  size_t touched = 0;
  for (uint32_t i = *written; i < capacity; i++) touched += image[i] != Unwritten || other[Guard + i] != OtherUnwritten;
  for (size_t i = 0; i < Guard; i++) touched += other[i] != OtherUnwritten || other[Guard + capacity + i] != OtherUnwritten;
  EXPECT_EQ(touched, 0u) << "bytes written outside the decoded image";
  return image;
}

}  // namespace kxtest
