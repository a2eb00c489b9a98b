/*
 * Builds compressed test streams bit by bit: code lengths become canonical codes, and a block
 * header and its symbols are appended to one growing list of bits. Header stores the three codes
 * that Literal, Match and MainSymbol then write through, so it comes before them and again for
 * each new block. Bytes and Input pack the bits collected so far without changing them.
 */
#include "stream_writer.h"

#include <stdexcept>
#include <string>

namespace kxtest {

Code FlatCode(unsigned size) {
  unsigned longer = 0;
  while ((1u << longer) < size) longer++;
  // For size 19, longer is 5 and shorter 13: 13 codes of 4 bits and 6 of 5 fill the code space
  // exactly (26 + 6 = 32).
  unsigned shorter = (1u << longer) - size;  // this many take one bit less
  Code code;
  for (unsigned s = 0; s < size; s++) code.Lengths.push_back(uint8_t(s < shorter ? longer - 1 : longer));
  return code;
}

// Three symbols get lengths 1, 2, 2. A lone symbol would get length 0, which means no code;
// OnlyCode serves that case. A symbol at or past size throws from at().
Code ChainCode(const std::vector<unsigned>& symbols, unsigned size) {
  Code code;
  code.Lengths.assign(size, 0);
  for (size_t i = 0; i < symbols.size(); i++)
    code.Lengths.at(symbols[i]) = uint8_t(i + 1 < symbols.size() ? i + 1 : i);
  return code;
}

Code OnlyCode(int symbol) {
  Code code;
  code.Only = symbol;
  return code;
}

std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::vector<uint32_t> codes(lengths.size(), 0);
  uint32_t next = 0;
  for (unsigned L = 1; L <= 16; L++) {
    for (size_t s = 0; s < lengths.size(); s++)
      if (lengths[s] == L) codes[s] = next++;
    // Lengths 1, 2, 2 give 0, 10, 11: the next free code gains a 0 bit at each longer length.
    next <<= 1;
  }
  return codes;
}

// Higher bits of value are dropped, so a block size of 65536 goes out as 0.
void StreamWriter::Bits(uint32_t value, unsigned count) {
  for (unsigned i = count; i > 0; i--) bits_.push_back((value >> (i - 1)) & 1);
}

void StreamWriter::ShortLength(unsigned value) {
  if (value < 7) return Bits(value, 3);
  Bits(7, 3);
  // 9 goes out as 111 11 0.
  for (unsigned i = 7; i < value; i++) Bits(1, 1);
  Bits(0, 1);
}

void StreamWriter::AuxLengths(const Code& code, unsigned width, bool zeroRun) {
  if (code.Only >= 0) {
    Bits(0, width);
    Bits(unsigned(code.Only), width);
    return;
  }
  size_t n = code.Lengths.size();
  Bits(code.SentCount >= 0 ? unsigned(code.SentCount) : unsigned(n), width);
  for (size_t i = 0; i < n;) {
    ShortLength(code.Lengths[i++]);
    // The two-bit zero count follows the third length even when it is 0; the zeros it covers are
    // not sent themselves.
    if (zeroRun && i == 3) {
      unsigned z = 0;
      while (z < 3 && i < n && code.Lengths[i] == 0) z++, i++;
      Bits(z, 2);
    }
  }
}

void StreamWriter::MainLengths(const Code& mainCode) {
  if (mainCode.Only >= 0) {
    Bits(0, 9);
    Bits(unsigned(mainCode.Only), 9);
    return;
  }
  const std::vector<uint8_t>& lengths = mainCode.Lengths;
  // A run symbol is used only if the length code holds it; otherwise zeros go out in shorter runs
  // or singly.
  auto has = [&](unsigned s) { return lengthCode_.Only == int(s) || (lengthCode_.Only < 0 && s < lengthCode_.Lengths.size() && lengthCode_.Lengths[s] != 0); };
  Bits(mainCode.SentCount >= 0 ? unsigned(mainCode.SentCount) : unsigned(lengths.size()), 9);
  for (size_t i = 0; i < lengths.size();) {
    if (lengths[i] != 0) {
      Symbol(lengthCodes_, lengthCode_, lengths[i++] + 2u);
      continue;
    }
    size_t run = 0;
    while (i + run < lengths.size() && lengths[i + run] == 0) run++;
    if (run >= 20 && has(2)) {
      // Nine bits hold 0 to 511, hence runs of 20 to 531. A run of 600 goes out as 531 and 69.
      size_t take = run < 531 ? run : 531;
      Symbol(lengthCodes_, lengthCode_, 2);
      Bits(unsigned(take - 20), 9);
      i += take;
    } else if (run >= 3 && has(1)) {
      size_t take = run < 18 ? run : 18;
      Symbol(lengthCodes_, lengthCode_, 1);
      Bits(unsigned(take - 3), 4);
      i += take;
    } else {
      Symbol(lengthCodes_, lengthCode_, 0);
      i++;
    }
  }
}

void StreamWriter::Header(unsigned blockSize, const Code& lengthCode, const Code& mainCode,
                          const Code& distanceCode) {
  // Stored first, because MainLengths already writes through the length code.
  lengthCode_ = lengthCode;
  mainCode_ = mainCode;
  distanceCode_ = distanceCode;
  lengthCodes_ = CanonicalCodes(lengthCode.Lengths);
  mainCodes_ = CanonicalCodes(mainCode.Lengths);
  distanceCodes_ = CanonicalCodes(distanceCode.Lengths);
  Bits(blockSize, 16);
  AuxLengths(lengthCode, 5, true);
  MainLengths(mainCode);
  AuxLengths(distanceCode, 4, false);
}

void StreamWriter::Symbol(const std::vector<uint32_t>& codes, const Code& code, unsigned symbol) {
  if (code.Only >= 0) {
    if (unsigned(code.Only) != symbol) throw std::invalid_argument("symbol not in code: " + std::to_string(symbol));
    return;  // the only symbol takes no bits
  }
  if (symbol >= code.Lengths.size() || code.Lengths[symbol] == 0)
    throw std::invalid_argument("symbol not in code: " + std::to_string(symbol));
  Bits(codes[symbol], code.Lengths[symbol]);
}

void StreamWriter::MainSymbol(unsigned symbol) { Symbol(mainCodes_, mainCode_, symbol); }

void StreamWriter::Literal(uint8_t value) { MainSymbol(value); }

void StreamWriter::Match(unsigned length, unsigned distance) {
  // Length 3 becomes 256, the first symbol after the literals.
  MainSymbol(length + 253);
  unsigned cls = 0;
  while ((distance >> cls) != 0) cls++;
  Symbol(distanceCodes_, distanceCode_, cls);
  // The class is the distance's bit count, so its top bit is implied: 5 (101) is class 3 and then
  // 01.
  if (cls > 1) Bits(distance - (1u << (cls - 1)), cls - 1);
}

std::vector<uint8_t> StreamWriter::Bytes() const {
  std::vector<uint8_t> bytes((bits_.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits_.size(); i++)
    if (bits_[i]) bytes[i / 8] |= uint8_t(0x80 >> (i % 8));
  return bytes;
}

std::vector<uint8_t> StreamWriter::Input(uint32_t imageSize) const {
  std::vector<uint8_t> input = {uint8_t(imageSize), uint8_t(imageSize >> 8), uint8_t(imageSize >> 16),
                                uint8_t(imageSize >> 24)};
  std::vector<uint8_t> stream = Bytes();
  input.insert(input.end(), stream.begin(), stream.end());
  return input;
}

}  // namespace kxtest
