// Method 1 word runs and the container's method switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "payload.h"

namespace {

// Splits each word into four bytes by shifting, low byte first, so the layout does not depend on
// the host: 0x1003 becomes 03 10 00 00. Record values and expected images both go through here.
std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(w >> (8 * i)));
  return bytes;
}

// One run: a count byte, then the value as four bytes, so Record(3, 0x1003) is 03 03 10 00 00. It
// adds no end byte; callers append {0} themselves where the list should have one.
std::vector<uint8_t> Record(uint8_t count, uint32_t value) {
  std::vector<uint8_t> r = {count};
  std::vector<uint8_t> v = Words({value});
  r.insert(r.end(), v.begin(), v.end());
  return r;
}

// A bare {0} among the parts becomes a vector holding one zero byte, which is the count of 0 that
// ends a list, not an empty part.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Fills an exactly-sized output pre-set to 0xEE, so unwritten bytes and overruns both show.
std::vector<uint8_t> Fill(const std::vector<uint8_t>& records, uint32_t capacity, uint32_t* written) {
  std::vector<uint8_t> out(capacity, 0xEE);
  *written = WordRunFill(records.data(), records.size(), out.data(), capacity);
  return out;
}

struct WordRunCase {
  const char* Name;
  std::vector<uint8_t> Records;
  std::vector<uint32_t> Expected;
};

TEST(WordRunFill, RepeatsOrStepsByValue) {
  // A value of 4096 or more steps by 4096 per word unless bits 9 to 11 read 010. 0x1403 >> 9 is
  // 10, binary 1010, so it repeats; 0x1603 >> 9 is 11, binary 1011, so it steps.
  const WordRunCase cases[] = {
      {"below 4096 repeats", Join({Record(3, 0xFFF), {0}}), {0xFFF, 0xFFF, 0xFFF}},
      {"4096 and up steps", Join({Record(3, 0x1003), {0}}), {0x1003, 0x2003, 0x3003}},
      {"bits 9 to 11 reading 010 repeat", Join({Record(3, 0x1403), {0}}), {0x1403, 0x1403, 0x1403}},
      {"bits 9 to 11 reading 011 step", Join({Record(2, 0x1603), {0}}), {0x1603, 0x2603}},
      {"exactly 4096 steps", Join({Record(2, 0x1000), {0}}), {0x1000, 0x2000}},
      {"steps wrap in 32 bits", Join({Record(2, 0xFFFFF001), {0}}), {0xFFFFF001, 0x00000001}},
      {"records follow each other", Join({Record(1, 7), Record(2, 0x5000), {0}}), {7, 0x5000, 0x6000}},
      {"count 255", Join({Record(255, 1), {0}}), std::vector<uint32_t>(255, 1)},
      {"a count of 0 ends the list, no value behind it", Join({Record(1, 9), {0}, Record(1, 5)}), {9}},
      {"nothing but the end", {0}, {}},
      {"a record cut short ends the list", Join({Record(1, 9), {2, 1, 2}}), {9}},
      {"no end byte", Record(2, 3), {3, 3}},
  };
  for (const WordRunCase& c : cases) {
    std::vector<uint8_t> expected = Words(c.Expected);
    uint32_t written = 0;
    // The longest case is 255 words, 1020 bytes, so a capacity of 2000 cuts none of them and
    // leaves out[written] inside the buffer.
    std::vector<uint8_t> out = Fill(c.Records, 2000, &written);
    // This has to be an ASSERT: the lines below use written as a range end and as an index.
    ASSERT_EQ(written, expected.size()) << c.Name;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + written), expected) << c.Name;
    EXPECT_EQ(out[written], 0xEE) << c.Name;
  }
}

TEST(WordRunFill, CutsAtCapacityByteForByte) {
  // The first value repeats because its bits 9 to 11 read 010, the second steps. Together they
  // give 204 words, 816 bytes, more than the largest capacity below.
  std::vector<uint8_t> records = Join({Record(4, 0x11225544), Record(200, 0x01000000), {0}});
  std::vector<uint32_t> words(4, 0x11225544);
  for (uint32_t k = 0; k < 200; k++) words.push_back(0x01000000 + k * 4096);
  std::vector<uint8_t> all = Words(words);
  // 1, 3 and 6 cut inside a word, 16 ends exactly with the first record, 17 takes one byte of the
  // second, and 803 stops three bytes into a word.
  for (uint32_t capacity : {0u, 1u, 3u, 4u, 6u, 16u, 17u, 803u}) {
    uint32_t written = 0;
    std::vector<uint8_t> out = Fill(records, capacity, &written);
    EXPECT_EQ(written, capacity);
    EXPECT_EQ(out, std::vector<uint8_t>(all.begin(), all.begin() + capacity)) << capacity;
  }
}

TEST(UnpackPayload, MethodSelectsTheExpansion) {
  std::vector<uint8_t> image(16, 0xEE);
  std::vector<uint8_t> runs = Join({{MethodWordRuns}, Record(2, 0x41), {0}});
  EXPECT_EQ(UnpackPayload(runs.data(), runs.size(), image.data(), 16), 8u);
  // Nine bytes are compared: the eight written and the first one behind them, which must still be
  // 0xEE.
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 9), Join({Words({0x41, 0x41}), {0xEE}}));

  // Method 0, ImageSize 3: block size 3 (16 bits), length code count 0 and symbol 0 (5 + 5 bits),
  // main code count 0 and symbol 'z' = 0x7A (9 + 9 bits), distance code 0 and 0 (4 + 4 bits);
  // the three symbols then take no bits.
  std::vector<uint8_t> lzh = {MethodLzh, 3, 0, 0, 0, 0x00, 0x03, 0x00, 0x00, 0x07, 0xA0, 0x00};
  // The word runs above left their bytes in the image, so it is reset before the second method is
  // tried.
  std::fill(image.begin(), image.end(), 0xEE);
  EXPECT_EQ(UnpackPayload(lzh.data(), lzh.size(), image.data(), 16), 3u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 4), (std::vector<uint8_t>{'z', 'z', 'z', 0xEE}));
}

TEST(UnpackPayload, OtherMethodsAndEmptyContainersLeaveTheImageUntouched) {
  // The counter is wider than a byte because a uint8_t would wrap from 255 to 0 and the loop would
  // not end.
  for (unsigned method = 2; method < 256; method++) {
    // The bytes behind the method form a valid run list, so a method wrongly treated as word runs
    // would write 12 bytes and show.
    std::vector<uint8_t> container = Join({{uint8_t(method)}, Record(3, 0x1003), {0}});
    std::vector<uint8_t> image(16, 0xEE);
    EXPECT_EQ(UnpackPayload(container.data(), container.size(), image.data(), 16), 0u) << method;
    EXPECT_EQ(image, std::vector<uint8_t>(16, 0xEE)) << method;
  }
  std::vector<uint8_t> image(16, 0xEE);
  uint8_t none = 0;
  // The pointer is valid but the length is 0, so not even a method byte is there to read.
  EXPECT_EQ(UnpackPayload(&none, 0, image.data(), 16), 0u);
  EXPECT_EQ(image, std::vector<uint8_t>(16, 0xEE));
}

}  // namespace
