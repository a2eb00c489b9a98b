// The decoder on valid streams: hand-built ones, bit by bit, and ones from an independent encoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "decode_check.h"
#include "payload.h"
#include "stream_writer.h"

// payload_tests_32 is built for the installer's word width: the decoder's window is a uintptr_t.
#ifdef KX_WORD_BITS
static_assert(sizeof(uintptr_t) * 8 == KX_WORD_BITS, "the tests are to run the decoder's window at KX_WORD_BITS");
#endif

namespace {

using kxtest::ChainCode;
using kxtest::Code;
using kxtest::DecodeChecked;
using kxtest::FlatCode;
using kxtest::OnlyCode;
using kxtest::StreamWriter;
using kxtest::Unwritten;

// A stream written block by block, with the image it must decode to. Each block's size is the
// number of symbols given to it, unless set.
class Script {
 public:
  // Opens a block that the following Literal and Match calls add to. It must come before them,
  // because they use blocks_.back(). A blockSize of -1 means the symbols are counted when Input
  // writes the header; 0 or more is sent as given.
  void Block(const Code& lengthCode, const Code& mainCode, const Code& distanceCode, int blockSize = -1) {
    blocks_.push_back({lengthCode, mainCode, distanceCode, blockSize, {}});
  }
  // Flat codes over the full alphabets, so any literal, match length or distance can follow.
  void Block() { Block(FlatCode(19), FlatCode(510), FlatCode(14)); }
  void Text(const std::string& text) {
    for (char c : text) Literal(uint8_t(c));
  }
  void Literal(uint8_t value) {
    // Each call records the symbol and also extends the expected image, which keeps the two in
    // step.
    blocks_.back().Symbols.push_back({value, 0});
    out_.push_back(value);
  }
  void Match(unsigned length, unsigned distance) {
    // Lengths 3 to 256 map to main symbols 256 to 509.
    blocks_.back().Symbols.push_back({length + 253, distance});
    // Copies one byte at a time from the growing output, so a match may overlap itself: after "x",
    // Match(5, 0) gives six of them. A distance reaching before the start makes the index wrap to
    // a huge value, and at() throws.
    for (unsigned i = 0; i < length; i++) out_.push_back(out_.at(out_.size() - distance - 1));
  }

  const std::vector<uint8_t>& Expected() const { return out_; }
  // Replays the recorded blocks through a new writer, so it can be called once the script is
  // complete and changes nothing in it. The size sent is that of the expected image.
  std::vector<uint8_t> Input() const {
    StreamWriter w;
    for (const BlockOps& b : blocks_) {
      w.Header(b.Size >= 0 ? unsigned(b.Size) : unsigned(b.Symbols.size()), b.LengthCode, b.MainCode, b.DistanceCode);
      for (const SymbolOp& s : b.Symbols) s.Main < 256 ? w.Literal(uint8_t(s.Main)) : w.Match(s.Main - 253, s.Distance);
    }
    return w.Input(uint32_t(out_.size()));
  }

 private:
  struct SymbolOp {
    unsigned Main, Distance;
  };
  struct BlockOps {
    Code LengthCode, MainCode, DistanceCode;
    int Size;
    std::vector<SymbolOp> Symbols;
  };
  std::vector<BlockOps> blocks_;
  std::vector<uint8_t> out_;
};

// Each row of 26 letters holds the whole alphabet in steps of 7, and i / 26 shifts the next row by
// one: the first starts with A, the second with B. The text therefore repeats only after 676
// letters, not after 26.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += char('A' + (i * 7 + i / 26) % 26);
  return s;
}

// Main lengths of 8 bits for the 256 literals and nothing else: literal codes are the bytes.
Code LiteralsOfEightBits() {
  Code code;
  code.Lengths.assign(256, 8);
  return code;
}

// A block whose main code runs from 1 to 16 bits (over these symbols, in this order) and whose
// distance code from 1 to 13 bits (classes 13, 1, 2 ... 12, 0).
const std::vector<unsigned> DeepMainSymbols = {'e', ' ', 256, 'a', 'o', 'i', 'n', 's', 'h', 'r', 'd', 'l', 300, 'u', 'c', 'm', 509};

void DeepCodesBlock(Script& s) {
  s.Block(FlatCode(19), ChainCode(DeepMainSymbols, 510), ChainCode({13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}, 14));
}

// Build fills an empty Script, which then supplies both the input and the expected image; Name
// labels a failure.
struct DecodeCase {
  const char* Name;
  std::function<void(Script&)> Build;
};

const DecodeCase DecodeCases[] = {
    {"literals", [](Script& s) { s.Block(); s.Text("Kestrix"); }},
    {"distance 0 repeats the byte before",
     [](Script& s) { s.Block(); s.Literal(0x78); s.Match(5, 0); }},
    {"distance 1 repeats the two bytes before",
     [](Script& s) { s.Block(); s.Text("ab"); s.Match(6, 1); }},
    {"symbol 256 is a match of 3", [](Script& s) { s.Block(); s.Text("xyz-"); s.Match(3, 3); s.Text("!"); }},
    {"symbol 509 is a match of 256",
     [](Script& s) { s.Block(); s.Text("0123456789"); s.Match(256, 9); s.Text("!"); }},
    {"largest distance", [](Script& s) { s.Block(); s.Text(Pattern(8192)); s.Match(200, 8191); }},
    {"a match across 8,192 is copied whole",
     [](Script& s) { s.Block(); s.Text(Pattern(8190)); s.Match(10, 99); s.Text("Z"); }},
    {"a last match ends at the size", [](Script& s) { s.Block(); s.Text("end"); s.Match(7, 2); }},
    {"a last match ends at the size across 8,192",
     [](Script& s) { s.Block(); s.Text(Pattern(8185)); s.Match(15, 4000); }},
    {"blocks follow each other",
     [](Script& s) {
       s.Block(); s.Text("one ");
       s.Block(FlatCode(19), ChainCode({'t', 'w', 'o', ' ', 258}, 510), FlatCode(14)); s.Text("two "); s.Match(5, 3);
       s.Block(); s.Text("three");
     }},
    {"length code of count 0: every main length is its symbol, from no bits",
     [](Script& s) { s.Block(OnlyCode(10), LiteralsOfEightBits(), FlatCode(14)); s.Text("eight-bit literals"); }},
    {"main code of count 0, a literal: the block reads no symbol bits",
     [](Script& s) {
       s.Block(); s.Text("<");
       s.Block(FlatCode(19), OnlyCode('k'), FlatCode(14)); s.Text("kkkk");
       s.Block(); s.Text(">");
     }},
    {"main code of count 0, a match: each still reads its distance",
     [](Script& s) {
       s.Block(); s.Text("abc");
       s.Block(FlatCode(19), OnlyCode(256 + 2), FlatCode(14)); s.Match(5, 2); s.Match(5, 0); s.Match(5, 6);
     }},
    {"distance code of count 0: each match reads only the extra bits",
     [](Script& s) {
       s.Block(FlatCode(19), FlatCode(510), OnlyCode(3)); s.Text("abcdefgh"); s.Match(4, 5); s.Match(3, 7); s.Match(6, 4);
     }},
    {"length code of count 3 still reads its zero run",
     [](Script& s) { s.Block(Code{{1, 2, 2}}, OnlyCode('Q'), OnlyCode(0)); s.Text("QQQ"); }},
    {"length code of count 2 reads no zero run",
     [](Script& s) { s.Block(Code{{1, 1}}, OnlyCode('R'), OnlyCode(0)); s.Text("RRR"); }},
    {"zero run of 3 after the third length",
     [](Script& s) {
       Code main;  // 'a' to 'p' with 4 bits: main lengths sent as zero runs and symbol 6
       main.Lengths.assign('a', 0);
       main.Lengths.resize('a' + 16, 4);
       s.Block(Code{{2, 2, 2, 0, 0, 0, 2}}, main, FlatCode(14)); s.Text("pineapple");
     }},
    {"16-bit main codes and 13-bit distance codes walk the trees",
     [](Script& s) {
       DeepCodesBlock(s);
       for (int round = 0; round < 1100; round++) s.Text("mud hen ");
       s.Text("leash"); s.Match(3, 5000); s.Match(509 - 253, 8191); s.Match(300 - 253, 4); s.Text("cm");
       s.Match(3, 0); s.Match(3, 1); s.Match(3, 2); s.Match(3, 100); s.Match(3, 3000);
     }},
    {"random far matches and codes of 1 to 16 bits at every bit position",
     [](Script& s) {
       // A 32-bit window needs a reload after a distance's class and again after its extra bits
       // (up to 12), before the next main code (up to 16 bits) can be read from it.
       DeepCodesBlock(s);
       for (int round = 0; round < 1024; round++) s.Text("mud hen ");
       std::mt19937 random(21);
       for (int i = 0; i < 400; i++) {
         unsigned symbol = DeepMainSymbols[random() % DeepMainSymbols.size()];
         if (symbol < 256) s.Literal(uint8_t(symbol));
         else s.Match(symbol - 253, random() % 8192);
       }
     }},
    {"16-bit length codes walk the length code's tree",
     [](Script& s) {
       // Flat main lengths need symbols 10 and 11 (lengths 8 and 9) only.
       s.Block(ChainCode({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 10, 11}, 19), FlatCode(510), FlatCode(14));
       s.Text("deep length code");
     }},
};

TEST(DecodeStream, ValidStreams) {
  for (const DecodeCase& c : DecodeCases) {
    Script s;
    c.Build(s);
    std::vector<uint8_t> input = s.Input();
    uint32_t size = uint32_t(s.Expected().size());

    uint32_t written = 0;
    // Here the capacity equals the size, so a write past the image would leave the buffer. The
    // second decode below has spare room, which leaves the size field alone to stop it.
    EXPECT_EQ(DecodeChecked(input, size, &written), s.Expected()) << c.Name;
    EXPECT_EQ(written, size) << c.Name;

    // With room behind the image: decoding stops at the size and writes nothing more.
    std::vector<uint8_t> roomy = DecodeChecked(input, size + 300, &written);
    EXPECT_EQ(written, size) << c.Name;
    EXPECT_EQ(std::vector<uint8_t>(roomy.begin(), roomy.begin() + size), s.Expected()) << c.Name;
    EXPECT_EQ(std::vector<uint8_t>(roomy.begin() + size, roomy.end()), std::vector<uint8_t>(300, Unwritten)) << c.Name;
  }
}

TEST(DecodeStream, SizeZeroDecodesNothing) {
  // A size of 0 followed by one bits: a decoder that started on the stream anyway would have
  // something to read.
  std::vector<uint8_t> input = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  // Starts at 1 so that the 0 expected below has to come from the decode.
  uint32_t written = 1;
  EXPECT_EQ(DecodeChecked(input, 8, &written), std::vector<uint8_t>(8, Unwritten));
  EXPECT_EQ(written, 0u);
}

// Pins the writer to the short length form, so round trips through it test the decoder.
TEST(StreamWriter, ShortLengthForms) {
  struct Case {
    unsigned Value;
    std::string Bits;
  };
  // Values up to 6 take three bits. From 7 on, the form is 111, then value - 7 more ones and a
  // closing 0, so 16 takes 13 bits.
  const Case cases[] = {{0, "000"}, {6, "110"}, {7, "1110"}, {8, "11110"}, {9, "111110"}, {16, "1111111111110"}};
  for (const Case& c : cases) {
    StreamWriter w;
    w.ShortLength(c.Value);
    // The count is checked first, since the loop below indexes bytes by the expected number of
    // bits.
    ASSERT_EQ(w.BitCount(), c.Bits.size()) << c.Value;
    // Bits fill each byte from the top, hence the shift by 7 - i % 8 below.
    std::vector<uint8_t> bytes = w.Bytes();
    for (size_t i = 0; i < c.Bits.size(); i++)
      EXPECT_EQ((bytes[i / 8] >> (7 - i % 8)) & 1, c.Bits[i] - '0') << c.Value << " bit " << i;
  }
}

// Streams from an independent -lh5- encoder (an LHA archiver; see data/README), as method-0
// inputs: u32 size, then the stream.
struct FixtureCase {
  // Size and Crc describe the decoded image, not the file; the CRC starts from 0.
  const char* File;
  uint32_t Size;
  uint16_t Crc;
};

const FixtureCase Fixtures[] = {
    {"words.lh5", 40000, 0x58D2},
    {"mixed.lh5", 60000, 0x2182},
};

// A missing file gives an empty vector, which the test reports through its size check.
std::vector<uint8_t> ReadFixture(const char* name) {
  std::string path = std::string(KX_PAYLOAD_TEST_DATA) + "/" + name;
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

TEST(DecodeStream, StreamsOfAnIndependentEncoder) {
  for (const FixtureCase& c : Fixtures) {
    std::vector<uint8_t> input = ReadFixture(c.File);
    ASSERT_GT(input.size(), 4u) << c.File;
    uint32_t written = 0;
    std::vector<uint8_t> image = DecodeChecked(input, c.Size, &written);
    EXPECT_EQ(written, c.Size) << c.File;
    EXPECT_EQ(PayloadCrc16(image.data(), image.size(), 0), c.Crc) << c.File;

    // A truncated stream must not pass the check.
    std::vector<uint8_t> cut(input.begin(), input.begin() + input.size() * 3 / 4);
    // The size field survives the cut and missing input reads as zero bits, so the decoder still
    // writes the full size. Only the CRC shows that the image is wrong.
    image = DecodeChecked(cut, c.Size, &written);
    EXPECT_EQ(written, c.Size) << c.File;
    EXPECT_NE(PayloadCrc16(image.data(), image.size(), 0), c.Crc) << c.File;
  }
}

}  // namespace
