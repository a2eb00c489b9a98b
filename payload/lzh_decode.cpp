// The -lh5- stream decoder: LZSS over an 8,192-byte window, with static canonical Huffman codes
// sent at the head of every block. It writes straight into the image, which is its own window.
//
// The stream is not trusted. Whatever the input, the decoder reads only its tables, the input and
// the image, and writes only its tables and the image below capacity:
//  - stream bytes past the end of the input read as 0;
//  - counts are cut at their alphabet, zero runs at the end of their length set;
//  - a short-form length above 16 leaves its symbol unused (length 0);
//  - the single symbol of a count-0 code, when outside its alphabet, is taken as symbol 0;
//  - an over-full length set cannot be decoded; it is replaced by the code whose only symbol is
//    0, of length 0 (as if its count had been 0 and its symbol 0);
//  - a match reaching before the image start reads 0 for those bytes, and a last match is cut at
//    the end of the image.
// An incomplete code is built as it is: its unused codes read as symbol 0.
#include <string.h>

#include "payload.h"

namespace {

enum {
  MainAlphabet = 510,   // literals 0..255, matches of length symbol - 253
  LengthAlphabet = 19,  // 0..2 zero runs, 3..18 code lengths 1..16
  DistanceAlphabet = 14,
  MainTableBits = 12,
  AuxTableBits = 8,
  LongestCode = 16,
  TreeLinks = 2 * MainAlphabet - 1,
  MatchBias = 253,
  LengthZeroRunAfter = 3,  // the length code's 2-bit zero run follows its third length
  NoZeroRun = 0,
};

// The bit window over the stream. It is a record of its own so that the symbol loop can keep a
// copy in registers and hand it back to the state around block headers.
struct BitReader {
  uint32_t BitWindow;     // next unconsumed bits at the top; the lowest BitShift bits are 0
  uint32_t BitShift;      // bits of the newest loaded byte already shifted out, 0 to 7
  const uint8_t* Input;   // the stream
  size_t InputLength;
  size_t InputCursor;     // next stream byte to load; may pass InputLength (those read as 0)
};

struct LzhDecoderState {
  BitReader Bits;
  uint32_t BlockLeft;     // main symbols left in the block; 0: a block header comes next
  uint8_t MainLen[MainAlphabet];
  uint8_t AuxLen[LengthAlphabet];  // the length code's, then the distance code's (first 14)
  uint16_t MainTable[1 << MainTableBits];
  uint16_t AuxTable[1 << AuxTableBits];
  // Links of the nodes of the longer codes. Nodes count up from the alphabet size, so the main
  // code's (510 up) never meet the length or distance code's (19 or 14 up, at most 8 per symbol).
  uint16_t TreeLeft[TreeLinks];
  uint16_t TreeRight[TreeLinks];
};

LzhDecoderState LzhDecoder;

// --- The bit window --------------------------------------------------------------------------

inline uint32_t NextStreamByte(BitReader& r) {
  size_t at = r.InputCursor++;
  return at < r.InputLength ? r.Input[at] : 0;
}

// Consumes n bits, 0 to 16, and reloads: afterwards the window holds 25 to 32 unconsumed bits.
inline void SkipBits(BitReader& r, unsigned n) {
  unsigned t = r.BitShift + n;
  uint32_t w = r.BitWindow >> r.BitShift;  // low 8 bits: the newest whole byte
  if (t < 8) {
    r.BitWindow = w << t;
    r.BitShift = t;
    return;
  }
  if (t >= 16) w = (w << 8) | NextStreamByte(r);
  w = (w << 8) | NextStreamByte(r);
  r.BitShift = t & 7;
  r.BitWindow = w << r.BitShift;
}

// The next n bits (0 to 16) as a number, first bit highest; n = 0 gives 0 and consumes nothing.
inline unsigned TakeBits(BitReader& r, unsigned n) {
  if (n == 0) return 0;
  unsigned value = r.BitWindow >> (32 - n);
  SkipBits(r, n);
  return value;
}

// The block headers read through the state's own window.
inline void SkipBits(unsigned n) { SkipBits(LzhDecoder.Bits, n); }
inline unsigned TakeBits(unsigned n) { return TakeBits(LzhDecoder.Bits, n); }

// --- Tables ----------------------------------------------------------------------------------

// Replaces a code that cannot be decoded by the one whose only symbol is 0, read from no bits.
void MakeSingleSymbolCode(unsigned size, uint8_t* lengths, unsigned bits, uint16_t* table, unsigned symbol) {
  memset(lengths, 0, size);
  for (unsigned slot = 0; slot < (1u << bits); slot++) table[slot] = static_cast<uint16_t>(symbol);
}

// Builds the lookup table (bits wide) and the trees of the longer codes for a canonical code:
// codes go out by length, then by symbol, each the next value, first bit highest. A code of at
// most bits bits fills table slots; a longer one hangs in a tree below the slot of its first bits
// and takes one step per further bit.
//
// The starts are kept in 32 bits, so an over-full set (more than the 16-bit code space) is seen
// and replaced before any slot is written; a complete or incomplete set then covers the code
// space [0, total) without overlap, so every slot and node stays in range. An incomplete set's
// unused codes read as symbol 0 (slot or link left 0). Entry: every length is at most 16.
void BuildTable(unsigned size, uint8_t* lengths, unsigned bits, uint16_t* table) {
  uint32_t count[LongestCode + 1] = {0};
  uint32_t start[LongestCode + 2];
  uint32_t weight[LongestCode + 1];
  for (unsigned s = 0; s < size; s++) count[lengths[s]]++;

  start[1] = 0;
  for (unsigned L = 1; L <= LongestCode; L++) start[L + 1] = start[L] + (count[L] << (LongestCode - L));
  if (start[LongestCode + 1] > (1u << LongestCode)) {
    MakeSingleSymbolCode(size, lengths, bits, table, 0);
    return;
  }

  unsigned j = LongestCode - bits;
  for (unsigned L = 1; L <= bits; L++) {
    start[L] >>= j;
    weight[L] = 1u << (bits - L);
  }
  for (unsigned L = bits + 1; L <= LongestCode; L++) weight[L] = 1u << (LongestCode - L);

  // Slots from the end of the short codes on become tree roots (or stay unused): 0 = no node yet.
  unsigned tableSize = 1u << bits;
  for (unsigned slot = start[bits + 1] >> j; slot < tableSize; slot++) table[slot] = 0;

  unsigned nextNode = size;
  uint32_t mask = 1u << (15 - bits);
  for (unsigned s = 0; s < size; s++) {
    unsigned L = lengths[s];
    if (L == 0) continue;
    uint32_t end = start[L] + weight[L];
    if (L <= bits) {
      for (uint32_t slot = start[L]; slot < end; slot++) table[slot] = static_cast<uint16_t>(s);
    } else {
      uint32_t k = start[L];
      uint16_t* link = &table[k >> j];
      for (unsigned step = bits; step < L; step++) {
        if (*link == 0) {
          // Unreachable for a set that fits the code space; kept as the last bound on the trees.
          if (nextNode >= TreeLinks) {
            MakeSingleSymbolCode(size, lengths, bits, table, 0);
            return;
          }
          LzhDecoder.TreeLeft[nextNode] = LzhDecoder.TreeRight[nextNode] = 0;
          *link = static_cast<uint16_t>(nextNode++);
        }
        link = (k & mask) ? &LzhDecoder.TreeRight[*link] : &LzhDecoder.TreeLeft[*link];
        k <<= 1;
      }
      *link = static_cast<uint16_t>(s);
    }
    start[L] = end;
  }
}

// One length in the short form: three bits v; if v is 7, each further 1 bit adds one and a 0 ends
// the field (7 = 111 0, 16 = 111 and nine 1s and a 0). Above 16 (a damaged stream) it gives 0.
unsigned ReadShortLength(void) {
  unsigned v = LzhDecoder.Bits.BitWindow >> 29;
  if (v < 7) {
    SkipBits(3);
    return v;
  }
  for (uint32_t mask = 1u << 28; mask != 0 && (LzhDecoder.Bits.BitWindow & mask); mask >>= 1) v++;
  unsigned field = v - 3;  // three bits, v - 7 ones and the closing 0
  for (; field > LongestCode; field -= LongestCode) SkipBits(LongestCode);
  SkipBits(field);
  return v <= LongestCode ? v : 0;
}

// The length code (size 19, 5-bit count, zero run after the third length) or the distance code
// (size 14, 4-bit count, no zero run): lengths into AuxLen, lookup into AuxTable.
void ReadAuxLengths(unsigned size, unsigned width, unsigned zeroRunAfter) {
  unsigned n = TakeBits(width);
  if (n == 0) {
    unsigned only = TakeBits(width);
    MakeSingleSymbolCode(size, LzhDecoder.AuxLen, AuxTableBits, LzhDecoder.AuxTable, only < size ? only : 0);
    return;
  }
  if (n > size) n = size;
  unsigned i = 0;
  while (i < n) {
    LzhDecoder.AuxLen[i++] = static_cast<uint8_t>(ReadShortLength());
    if (i == zeroRunAfter) {
      for (unsigned z = TakeBits(2); z > 0 && i < size; z--) LzhDecoder.AuxLen[i++] = 0;
    }
  }
  memset(LzhDecoder.AuxLen + i, 0, size - i);
  BuildTable(size, LzhDecoder.AuxLen, AuxTableBits, LzhDecoder.AuxTable);
}

// Looks up the length or distance code: the top 8 window bits, then one tree step per further bit.
// Entry: AuxTable was built for an alphabet of size; its trees are at most 8 steps deep.
inline unsigned DecodeAux(BitReader& r, unsigned size) {
  unsigned s = LzhDecoder.AuxTable[r.BitWindow >> 24];
  for (uint32_t mask = 1u << 23; s >= size; mask >>= 1)
    s = (r.BitWindow & mask) ? LzhDecoder.TreeRight[s] : LzhDecoder.TreeLeft[s];
  SkipBits(r, LzhDecoder.AuxLen[s]);
  return s;
}

// The main-code lengths, coded with the length code: 3..18 give lengths 1..16; 0 is one zero, 1 a
// run of 3 to 18 zeros (4 bits), 2 a run of 20 to 531 (9 bits). Counts and runs stop at 510.
void ReadMainLengths(void) {
  unsigned n = TakeBits(9);
  if (n == 0) {
    unsigned only = TakeBits(9);
    MakeSingleSymbolCode(MainAlphabet, LzhDecoder.MainLen, MainTableBits, LzhDecoder.MainTable,
                         only < MainAlphabet ? only : 0);
    return;
  }
  if (n > MainAlphabet) n = MainAlphabet;
  unsigned i = 0;
  while (i < n) {
    unsigned s = DecodeAux(LzhDecoder.Bits, LengthAlphabet);
    if (s >= 3) {
      LzhDecoder.MainLen[i++] = static_cast<uint8_t>(s - 2);
      continue;
    }
    unsigned zeros = s == 0 ? 1 : s == 1 ? TakeBits(4) + 3 : TakeBits(9) + 20;
    if (zeros > MainAlphabet - i) zeros = MainAlphabet - i;
    memset(LzhDecoder.MainLen + i, 0, zeros);
    i += zeros;
  }
  memset(LzhDecoder.MainLen + i, 0, MainAlphabet - i);
  BuildTable(MainAlphabet, LzhDecoder.MainLen, MainTableBits, LzhDecoder.MainTable);
}

void ReadBlockHeader(void) {
  LzhDecoder.BlockLeft = TakeBits(16);
  ReadAuxLengths(LengthAlphabet, 5, LengthZeroRunAfter);
  ReadMainLengths();
  ReadAuxLengths(DistanceAlphabet, 4, NoZeroRun);
}

// --- Symbols ---------------------------------------------------------------------------------

// The next main symbol, from the window r (a copy of the state's, handed back for a header).
// A block size of 0 wraps BlockLeft: that block never ends.
// Entry: MainTable's trees are at most 4 steps deep, so the walk's bits stay in the window.
inline unsigned DecodeMain(BitReader& r) {
  if (LzhDecoder.BlockLeft == 0) {
    LzhDecoder.Bits = r;
    ReadBlockHeader();
    r = LzhDecoder.Bits;
  }
  LzhDecoder.BlockLeft--;
  unsigned s = LzhDecoder.MainTable[r.BitWindow >> 20];
  for (uint32_t mask = 1u << 19; s >= MainAlphabet; mask >>= 1)
    s = (r.BitWindow & mask) ? LzhDecoder.TreeRight[s] : LzhDecoder.TreeLeft[s];
  SkipBits(r, LzhDecoder.MainLen[s]);
  return s;
}

// The next distance value, 0 to 8,191: class j > 0 gives 2^(j-1) plus j - 1 further bits.
inline uint32_t DecodeDistance(BitReader& r) {
  unsigned j = DecodeAux(r, DistanceAlphabet);
  if (j == 0) return 0;
  return (1u << (j - 1)) + TakeBits(r, j - 1);
}

// Copies a match from the lowest address up, each byte read after the one before it was
// written, so a source fewer than length bytes back repeats its last bytes. Entry: source is
// below destination; room is the bytes from destination to the end of the image (at least length).
inline void CopyMatch(uint8_t* destination, const uint8_t* source, uint32_t length, uint32_t room) {
  size_t back = static_cast<size_t>(destination - source);
  if (back >= 8 && room - length >= 7) {
    // Whole 8-byte steps: each reads only bytes already written, and the step past the match's
    // end writes bytes that later output overwrites, inside the image.
    for (uint32_t i = 0; i < length; i += 8) memcpy(destination + i, source + i, 8);
  } else if (back == 1) {
    memset(destination, *source, length);
  } else {
    for (uint32_t i = 0; i < length; i++) destination[i] = source[i];
  }
}

// The decoder's loop, told whether it reports its progress (a host tool's form) or not (the
// installer's): with Reports, report(pos, context) runs whenever pos has passed the next multiple
// of step bytes, and once at the end. Bytes below pos are final then: nothing writes below pos.
template <bool Reports>
uint32_t DecodeImage(const uint8_t* input, size_t inputLength, uint8_t* __restrict image, uint32_t capacity,
                     uint32_t step, DecodeProgress report, void* context) {
  // ImageSize, its missing bytes read as 0 like the stream's.
  size_t sizeLength = inputLength < 4 ? inputLength : 4;
  uint32_t size = 0;
  for (size_t i = 0; i < sizeLength; i++) size |= static_cast<uint32_t>(input[i]) << (8 * i);
  uint32_t end = size < capacity ? size : capacity;

  LzhDecoder.Bits.Input = input + sizeLength;
  LzhDecoder.Bits.InputLength = inputLength - sizeLength;
  LzhDecoder.Bits.InputCursor = 0;
  LzhDecoder.Bits.BitWindow = 0;
  LzhDecoder.Bits.BitShift = 0;
  SkipBits(16);
  SkipBits(16);
  LzhDecoder.BlockLeft = 0;

  // Every symbol writes at least one byte, so the loop runs at most end times.
  BitReader bits = LzhDecoder.Bits;
  uint32_t pos = 0;
  uint32_t mark = step;
  while (pos < end) {
    if constexpr (Reports) {
      if (pos >= mark) {
        report(pos, context);
        mark = pos + step;
      }
    }
    unsigned s = DecodeMain(bits);
    if (s < 256) {
      image[pos++] = static_cast<uint8_t>(s);
      continue;
    }
    uint32_t length = s - MatchBias;
    uint32_t back = DecodeDistance(bits) + 1;
    if (length > end - pos) length = end - pos;
    if (back > pos) {
      uint32_t zeros = back - pos < length ? back - pos : length;
      memset(image + pos, 0, zeros);
      pos += zeros;
      length -= zeros;
      if (length == 0) continue;  // pos may still lie less than back bytes in
    }
    CopyMatch(image + pos, image + pos - back, length, end - pos);
    pos += length;
  }
  LzhDecoder.Bits = bits;
  if constexpr (Reports) report(end, context);
  return end;
}

}  // namespace

uint32_t DecodeStream(const uint8_t* input, size_t inputLength, uint8_t* image, uint32_t capacity) {
  return DecodeImage<false>(input, inputLength, image, capacity, 0, nullptr, nullptr);
}

uint32_t DecodeStreamReporting(const uint8_t* input, size_t inputLength, uint8_t* image, uint32_t capacity,
                               uint32_t step, DecodeProgress report, void* context) {
  return DecodeImage<true>(input, inputLength, image, capacity, step > 0 ? step : 1, report, context);
}
