// A bit-level writer of -lh5- streams for the decoder tests and the fuzz seeds: n-bit fields
// first bit highest, block headers from given code lengths, and symbols through those codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxtest {

enum { MainSize = 510, LengthSize = 19, DistanceSize = 14 };

// A code as a block header sends it: a count and that many lengths, or (Only >= 0) a count of 0
// and its only symbol.
struct Code {
  std::vector<uint8_t> Lengths;
  int Only = -1;
  int SentCount = -1;  // >= 0: the count field sent instead of the number of lengths (damaged streams)
};

// Complete codes: every symbol of the alphabet with one of two neighbouring lengths.
Code FlatCode(unsigned size);
// A complete code over the given symbols with lengths 1, 2, 3, ... and the last two equal: the
// deepest codes of a short list, to reach the trees below the direct lookup.
Code ChainCode(const std::vector<unsigned>& symbols, unsigned size);
Code OnlyCode(int symbol);

class StreamWriter {
 public:
  void Bits(uint32_t value, unsigned count);
  // Three bits, and for 7 and above 1s and a closing 0.
  void ShortLength(unsigned value);
  // A whole block header. The main lengths are sent with the length code: runs of zeros as
  // symbols 0, 1 and 2, lengths as symbol length + 2.
  void Header(unsigned blockSize, const Code& lengthCode, const Code& mainCode, const Code& distanceCode);
  // Symbols through the codes of the last header.
  void Literal(uint8_t value);
  void Match(unsigned length, unsigned distance);  // distance value 0 to 8,191: d + 1 bytes back
  void MainSymbol(unsigned symbol);

  // The method-0 input: the u32 image size, then the stream padded with 0 bits to a whole byte.
  std::vector<uint8_t> Input(uint32_t imageSize) const;
  // The stream alone.
  std::vector<uint8_t> Bytes() const;
  size_t BitCount() const { return bits_.size(); }

 private:
  void AuxLengths(const Code& code, unsigned width, bool zeroRun);
  void MainLengths(const Code& mainCode);
  void Symbol(const std::vector<uint32_t>& codes, const Code& code, unsigned symbol);

  std::vector<bool> bits_;
  Code lengthCode_, mainCode_, distanceCode_;
  std::vector<uint32_t> lengthCodes_, mainCodes_, distanceCodes_;
};

// Canonical codes of a length set, as values of their length (first bit highest).
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

}  // namespace kxtest
