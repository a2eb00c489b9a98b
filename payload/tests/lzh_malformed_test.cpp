// The decoder on damaged streams: whatever the input, it writes exactly min(ImageSize, capacity)
// bytes, stays inside the input and the image (the sanitized run turns any slip into a failure),
// and gives the defined result where the decoder defines one.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "decode_check.h"
#include "payload.h"
#include "stream_writer.h"

namespace {

using kxtest::ChainCode;
using kxtest::Code;
using kxtest::DecodeChecked;
using kxtest::FlatCode;
using kxtest::OnlyCode;
using kxtest::StreamWriter;
using kxtest::Unwritten;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Decodes and checks what holds for every input: exactly min(ImageSize, capacity) bytes written.
std::vector<uint8_t> DecodeAny(const std::vector<uint8_t>& input, uint32_t capacity, const std::string& name) {
  uint32_t size = 0;
  for (size_t i = 0; i < 4 && i < input.size(); i++) size |= uint32_t(input[i]) << (8 * i);
  uint32_t written = 0;
  std::vector<uint8_t> image = DecodeChecked(input, capacity, &written);
  EXPECT_EQ(written, size < capacity ? size : capacity) << name;
  return image;
}

// Short main codes: 'a', 'b', 'c' and matches of 3 and 5.
Code Abc() { return ChainCode({'a', 'b', 'c', 256, 258}, 510); }

// "abcabc" in one block whose length code has a short-form length starting at bit k of a byte
// (k bits read modulo 8) with its ones filling the span: 111, the 29 - k ones the count sees and
// a 1 after them that closes it (36 - k: unused). The length code: 2 and 3 of 2 bits (00, 01),
// 0, 4, 5 and 6 of 3 (100 to 111), then unused lengths 0 (000, 3 bits each) that move the long
// one from bit 44 on to bit k.
std::function<void(StreamWriter&)> LongLengthAtBit(unsigned k) {
  unsigned zeros = 0;
  while ((44 + 3 * zeros) % 8 != k) zeros++;
  return [k, zeros](StreamWriter& w) {
    w.Bits(4, 16);
    w.Bits(8 + zeros, 5);
    for (unsigned length : {3u, 0u, 2u}) w.ShortLength(length);
    w.Bits(0, 2);  // no zero run
    for (unsigned length : {2u, 3u, 3u, 3u}) w.ShortLength(length);
    for (unsigned z = 0; z < zeros; z++) w.ShortLength(0);
    w.Bits(7, 3), w.Bits((1u << (30 - k)) - 1, 30 - k);
    // The main code of 259 lengths: 'a' 1, 'b' 2, 'c' 3, 256 and 258 4 bits (0, 10, 110, 1110, 1111).
    w.Bits(259, 9);
    w.Bits(0b00, 2), w.Bits(97 - 20, 9);                    // 97 zeros
    w.Bits(0b01, 2), w.Bits(0b101, 3), w.Bits(0b110, 3);    // 1, 2, 3
    w.Bits(0b00, 2), w.Bits(156 - 20, 9);                   // 156 zeros
    w.Bits(0b111, 3), w.Bits(0b100, 3), w.Bits(0b111, 3);   // 4, 0, 4
    w.Bits(0, 4), w.Bits(2, 4);                             // the distance code: class 2 alone
    w.Bits(0b0, 1), w.Bits(0b10, 2), w.Bits(0b110, 3);      // a b c
    w.Bits(0b1110, 4), w.Bits(0, 1);                        // a match of 3 from 3 bytes back
  };
}

struct MalformedCase {
  const char* Name;
  uint32_t ImageSize;
  uint32_t Capacity;
  std::function<void(StreamWriter&)> Write;
  std::string Expected;  // the defined result, when there is one ("" for bounds only)
};

const MalformedCase MalformedCases[] = {
    {"over-full length code: symbol 0 from no bits, so every main length is 0 and the code empty", 4, 4,
     [](StreamWriter& w) { w.Header(4, Code{{1, 1, 1}}, Code{std::vector<uint8_t>(10, 0)}, FlatCode(14)); },
     std::string(4, '\0')},
    {"over-full main code reads symbol 0 from no bits", 5, 5,
     [](StreamWriter& w) { w.Header(5, FlatCode(19), Code{{1, 1, 1}}, FlatCode(14)); w.Bits(0xFFFF, 16); },
     std::string(5, '\0')},
    {"over-full main code among long codes", 6, 6,
     [](StreamWriter& w) {
       Code overfull = ChainCode({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'}, 510);
       overfull.Lengths['z'] = 13;  // one code more than the complete chain holds
       w.Header(6, FlatCode(19), overfull, FlatCode(14));
       w.Bits(0xABCD, 16);
     },
     std::string(6, '\0')},
    {"over-full distance code reads class 0 from no bits", 6, 6,
     [](StreamWriter& w) {
       w.Header(2, FlatCode(19), Abc(), Code{{1, 1, 1, 1}});
       w.Literal('a');
       w.MainSymbol(5 + 253);
     },
     "aaaaaa"},
    {"an empty main code reads symbol 0 from no bits", 3, 3,
     [](StreamWriter& w) { w.Header(3, OnlyCode(0), Code{std::vector<uint8_t>(30, 0)}, FlatCode(14)); w.Bits(0xFFFF, 16); },
     std::string(3, '\0')},
    {"an incomplete main code reads its unused codes as symbol 0 from no bits", 4, 4,
     [](StreamWriter& w) {
       Code main;
       main.Lengths.assign('A' + 1, 0);
       main.Lengths['A'] = 1;  // 'A' is 0; every code starting 1 is unused
       w.Header(4, FlatCode(19), main, FlatCode(14));
       w.Bits(0, 1);
       w.Bits(1, 1);
     },
     std::string("A\0\0\0", 4)},
    {"an incomplete code of long codes only: the lookup is cleared of the block before", 5, 5,
     [](StreamWriter& w) {
       w.Header(2, FlatCode(19), ChainCode({'x', 'y', 'z'}, 510), FlatCode(14));
       w.Literal('x');
       w.Literal('y');
       Code main;
       main.Lengths.assign('A' + 1, 0);
       main.Lengths['A'] = 13;  // the code 0000000000000; any other first 12 bits are unused
       w.Header(3, FlatCode(19), main, FlatCode(14));
       w.Bits(0, 13);
       w.Bits(0, 13);
       w.Bits(0x800, 12);
     },
     std::string("xyAA\0", 5)},
    {"a short-form length above 16 leaves its symbol unused", 5, 5,
     [](StreamWriter& w) {
       w.Header(3, FlatCode(19), Abc(), Code{{17, 1, 1}});  // classes 1 and 2 of one bit; class 0 unused
       w.Literal('a');
       w.Literal('b');
       w.MainSymbol(3 + 253);
       w.Bits(0, 1);  // class 1: distance 1
     },
     "ababa"},
    {"a short-form length whose ones run past the window", 40, 40,
     [](StreamWriter& w) {
       w.Bits(40, 16);
       w.Bits(4, 5);
       w.ShortLength(45);
       w.Bits(0xFFFFFF, 24);
     },
     ""},
    // The ones of a short-form length are counted within 32 - k bits of the field's start, k being
    // the bits read modulo 8: at most 29 - k ones, and the bit after them closes the field.
    {"a short-form length at bit 4 of a byte counts 25 ones, and a 1 after them closes it", 6, 6,
     LongLengthAtBit(4), "abcabc"},
    {"a short-form length at bit 1 of a byte counts 28 ones, and a 1 after them closes it", 6, 6,
     LongLengthAtBit(1), "abcabc"},
    {"a short-form length at bit 2 of a byte counts 27 ones, and a 1 after them closes it", 6, 6,
     LongLengthAtBit(2), "abcabc"},
    {"a short-form length at bit 3 of a byte counts 26 ones, and a 1 after them closes it", 6, 6,
     LongLengthAtBit(3), "abcabc"},
    {"a short-form length at bit 5 of a byte counts 24 ones, and a 1 after them closes it", 6, 6,
     LongLengthAtBit(5), "abcabc"},
    {"a short-form length at bit 6 of a byte counts 23 ones, and a 1 after them closes it", 6, 6,
     LongLengthAtBit(6), "abcabc"},
    {"a short-form length at bit 7 of a byte counts 22 ones, and a 1 after them closes it", 6, 6,
     LongLengthAtBit(7), "abcabc"},
    {"a short-form length at a byte's start counts 29 ones, and a 1 after them closes it", 1, 1,
     [](StreamWriter& w) {
       // The length code's second length: 111 from bit 24 on and 31 ones, of which the 30th closes it.
       for (unsigned byte : {0x00, 0x01, 0x39, 0xff, 0xff, 0xff, 0xff, 0xc7, 0xff, 0xdf, 0xff, 0x7f, 0xfd, 0xff, 0xf0,
                             0x00, 0x00, 0x1e})
         w.Bits(byte, 8);
     },
     std::string(1, '\0')},
    {"length code count above 19 is cut at 19", 3, 3,
     [](StreamWriter& w) {
       Code lengthCode = FlatCode(19);
       lengthCode.SentCount = 31;
       w.Header(3, lengthCode, Abc(), FlatCode(14));
       w.Literal('c');
       w.Literal('a');
       w.Literal('b');
     },
     "cab"},
    {"distance code count above 14 is cut at 14", 7, 7,
     [](StreamWriter& w) {
       Code distanceCode = FlatCode(14);
       distanceCode.SentCount = 15;
       w.Header(3, FlatCode(19), Abc(), distanceCode);
       w.Literal('a');
       w.Literal('b');
       w.Match(5, 1);
     },
     "abababa"},
    {"main code count above 510 is cut at 510", 2, 2,
     [](StreamWriter& w) {
       Code main = FlatCode(510);
       main.SentCount = 511;
       w.Header(2, FlatCode(19), main, FlatCode(14));
       w.Literal('o');
       w.Literal('k');
     },
     "ok"},
    {"a zero run past the main alphabet is cut at 510", 4, 4,
     [](StreamWriter& w) {
       Code main;  // symbols 0 and 1 of one bit, then a run of 531 zeros where 508 are left
       main.Lengths.assign(2 + 531, 0);
       main.Lengths[0] = main.Lengths[1] = 1;
       main.SentCount = 511;
       w.Header(4, FlatCode(19), main, FlatCode(14));
       w.Bits(0x6, 4);  // 0 1 1 0
     },
     std::string("\0\1\1\0", 4)},
    {"a single length symbol outside the alphabet is symbol 0", 3, 3,
     [](StreamWriter& w) {
       w.Bits(3, 16);                       // block size
       w.Bits(0, 5), w.Bits(31, 5);         // length code: count 0, symbol 31
       w.Bits(5, 9);                        // main code: five lengths, each from no bits
       w.Bits(0, 4), w.Bits(0, 4);          // distance code: count 0, class 0
     },
     std::string(3, '\0')},
    {"a single main symbol outside the alphabet is symbol 0", 3, 3,
     [](StreamWriter& w) { w.Header(3, FlatCode(19), OnlyCode(511), FlatCode(14)); }, std::string(3, '\0')},
    {"a single distance class outside the alphabet is class 0", 4, 4,
     [](StreamWriter& w) {
       w.Header(2, FlatCode(19), Abc(), OnlyCode(15));
       w.Literal('c');
       w.MainSymbol(3 + 253);
     },
     "cccc"},
    {"a block size of 0 does not end the block", 5, 5,
     [](StreamWriter& w) {
       w.Header(0, FlatCode(19), Abc(), FlatCode(14));
       for (char c : std::string("abcab")) w.Literal(uint8_t(c));
     },
     "abcab"},
    {"a match reaching before the image start reads zeros there", 10, 10,
     [](StreamWriter& w) {
       w.Header(4, FlatCode(19), FlatCode(510), FlatCode(14));
       w.Literal('a');
       w.Literal('b');
       w.Match(6, 3);  // from 2 bytes before the start
       w.Match(3, 8191);
     },
     std::string("ab\0\0ab\0\0\0\0", 10)},
    {"a last match past the end is cut", 5, 5,
     [](StreamWriter& w) {
       w.Header(3, FlatCode(19), FlatCode(510), FlatCode(14));
       w.Literal('a');
       w.Literal('b');
       w.Match(256, 1);
     },
     "ababa"},
    {"an ImageSize larger than the capacity is cut at the capacity", 0xFFFFFFFFu, 7,
     [](StreamWriter& w) {
       w.Header(4, FlatCode(19), FlatCode(510), FlatCode(14));
       for (char c : std::string("abc")) w.Literal(uint8_t(c));
       w.Match(10, 2);
     },
     "abcabca"},
    {"a stream that runs out reads zero bits", 6, 6,
     [](StreamWriter& w) {
       w.Header(2, FlatCode(19), FlatCode(510), FlatCode(14));  // symbol 0 is the all-zero code
       w.Literal('h');
     },
     std::string("h\0\0\0\0\0", 6)},
};

TEST(DecodeStream, DamagedStreamsGiveTheirDefinedResult) {
  for (const MalformedCase& c : MalformedCases) {
    StreamWriter w;
    c.Write(w);
    std::vector<uint8_t> image = DecodeAny(w.Input(c.ImageSize), c.Capacity, c.Name);
    if (!c.Expected.empty()) {
      EXPECT_EQ(image, Bytes(c.Expected)) << c.Name;
    }
  }
}

TEST(DecodeStream, ShortInputsReadMissingBytesAsZero) {
  // No stream: the header reads as zeros, a code of the single symbol 0, so the image is zeros.
  const std::vector<uint8_t> inputs[] = {{}, {5}, {5, 0}, {5, 0, 0}, {5, 0, 0, 0}};
  for (const std::vector<uint8_t>& input : inputs) {
    std::vector<uint8_t> image = DecodeAny(input, 8, "short input of " + std::to_string(input.size()));
    if (!input.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 5), std::vector<uint8_t>(5, 0));
    }
  }
}

// Valid streams with deep codes in all three trees and every kind of symbol, to damage.
std::vector<uint8_t> RichStream(uint32_t* size) {
  StreamWriter w;
  std::vector<unsigned> mainSymbols = {'a', 'b', 300, 'c', 256, 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 509};
  std::vector<unsigned> classes = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  // A complete length code down to 16 bits: lengths 1 to 13, two of 15 and four of 16.
  Code lengthCode{{13, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 16, 16}};
  w.Header(40, lengthCode,
           ChainCode(mainSymbols, 510), ChainCode(classes, 14));
  uint32_t pos = 0;
  for (int i = 0; i < 20; i++, pos++) w.Literal(uint8_t(mainSymbols[i % 17] < 256 ? mainSymbols[i % 17] : 'a'));
  for (int i = 0; i < 20; i++) {
    unsigned length = (i % 3 == 0) ? 256 : (i % 3 == 1) ? 3 : 47;
    w.Match(length, (i * 37) % pos);
    pos += length;
  }
  w.Header(3, OnlyCode(10), Code{std::vector<uint8_t>(256, 8)}, OnlyCode(1));
  for (char c : std::string("end")) w.Literal(uint8_t(c));
  *size = pos + 3;
  return w.Input(*size);
}

TEST(DecodeStream, TruncatedStreamsStayInBounds) {
  uint32_t size = 0;
  std::vector<uint8_t> input = RichStream(&size);
  uint32_t written = 0;
  std::vector<uint8_t> whole = DecodeChecked(input, size, &written);
  for (size_t length = 0; length < input.size(); length++) {
    std::vector<uint8_t> cut(input.begin(), input.begin() + length);
    DecodeAny(cut, size, "cut at " + std::to_string(length));
  }
}

TEST(DecodeStream, FlippedBitsStayInBounds) {
  uint32_t size = 0;
  std::vector<uint8_t> input = RichStream(&size);
  for (size_t bit = 0; bit < input.size() * 8; bit++) {
    std::vector<uint8_t> flipped = input;
    flipped[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
    // Flips in the size field give sizes up to 4 GB: the capacity bounds them.
    DecodeAny(flipped, size + 64, "bit " + std::to_string(bit));
  }
}

TEST(DecodeStream, RandomStreamsStayInBounds) {
  std::mt19937 random(20000101);
  for (int round = 0; round < 3000; round++) {
    std::vector<uint8_t> input(4 + random() % 300);
    for (uint8_t& b : input) b = uint8_t(random());
    // Mostly streams of a few hundred bytes; now and then much longer (or much shorter) ones.
    uint32_t capacity = random() % 5 == 0 ? random() % 20000 : random() % 600;
    DecodeAny(input, capacity, "round " + std::to_string(round));
  }
}

}  // namespace
