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
  EntryLengthShift = 10,  // above every symbol (below 512) and node (below 1,024)
  EntrySymbolMask = (1 << EntryLengthShift) - 1,
  EntryNode = 0x8000,
};

// The bit window over the stream, as wide as the machine word. It is a record of its own so that
// the symbol loop can keep a copy in registers and hand it back to the state around block headers.
// The window's top Avail bits are the next stream bits; the bits below them are either 0 or the
// stream bits that follow, so a later load may OR the same bytes in again.
typedef uintptr_t BitWord;
constexpr unsigned WordBits = 8 * sizeof(BitWord);
constexpr unsigned FullWindow = WordBits - 8;  // a refill leaves at least this many bits (56, or 24 on 32)

struct BitReader {
  BitWord Window;
  unsigned Avail;         // unconsumed bits in Window, 0 to WordBits - 1
  const uint8_t* Input;   // the stream
  size_t InputLength;
  size_t InputCursor;     // next stream byte to load; may pass InputLength (those read as 0)
};

struct LzhDecoderState {
  BitReader Bits;
  uint32_t BlockLeft;     // main symbols left in the block; 0: a block header comes next
  uint8_t MainLen[MainAlphabet];
  uint8_t AuxLen[LengthAlphabet];  // the length code's, then the distance code's (first 14)
  // Entries, in the tables and in the tree links: a symbol s with its code length (its count of
  // stream bits) beside it, s | length << EntryLengthShift, or EntryNode | n for tree node n.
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

// The word at p, first byte highest.
inline BitWord LoadWordHighFirst(const uint8_t* p) {
  BitWord w;
  memcpy(&w, p, sizeof w);
  if constexpr (sizeof(BitWord) == 8) return static_cast<BitWord>(__builtin_bswap64(w));
  else return static_cast<BitWord>(__builtin_bswap32(static_cast<uint32_t>(w)));
}

// Tops the window up to at least FullWindow bits a byte at a time (past the input's end, 0). Out
// of line, as it runs only on the input's last bytes, and by value, so that the symbol loop's
// window can stay in registers.
__attribute__((noinline)) BitReader RefillBytes(BitReader r) {
  for (; r.Avail < FullWindow; r.Avail += 8) r.Window |= static_cast<BitWord>(NextStreamByte(r)) << (FullWindow - r.Avail);
  return r;
}

// Tops the window up to at least FullWindow bits: a whole word at once while one fits before the
// input's end, else a byte at a time.
inline void Refill(BitReader& r) {
  if (__builtin_expect(r.InputCursor + sizeof(BitWord) <= r.InputLength, 1)) {
    r.Window |= LoadWordHighFirst(r.Input + r.InputCursor) >> r.Avail;
    r.InputCursor += (WordBits - 1 - r.Avail) >> 3;
    r.Avail |= FullWindow;
    return;
  }
  r = RefillBytes(r);
}

// The next n bits (0 to 16) as a number, first bit highest, without consuming them. Entry: n <= Avail.
inline unsigned PeekBits(const BitReader& r, unsigned n) {
  return static_cast<unsigned>((r.Window >> 1) >> (WordBits - 1 - n));
}

// Consumes n bits. Entry: n <= Avail.
inline void DropBits(BitReader& r, unsigned n) {
  r.Window <<= n;
  r.Avail -= n;
}

// Consumes n bits, 0 to 16, and reloads.
inline void SkipBits(BitReader& r, unsigned n) {
  DropBits(r, n);
  Refill(r);
}

// The next n bits (0 to 16) as a number, first bit highest; n = 0 gives 0 and consumes nothing.
inline unsigned TakeBits(BitReader& r, unsigned n) {
  unsigned value = PeekBits(r, n);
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

// A table slot's or tree link's value v (a symbol below size, else a node) as an entry.
inline uint16_t MakeEntry(unsigned v, unsigned size, const uint8_t* lengths) {
  return static_cast<uint16_t>(v < size ? v | lengths[v] << EntryLengthShift : EntryNode | v);
}

// Builds the lookup table (bits wide) and the trees of the longer codes for a canonical code:
// codes go out by length, then by symbol, each the next value, first bit highest. A code of at
// most bits bits fills table slots; a longer one hangs in a tree below the slot of its first bits
// and takes one step per further bit. Slots and links end as entries (symbol and length).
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
  unsigned firstRoot = start[bits + 1] >> j;
  for (unsigned slot = firstRoot; slot < tableSize; slot++) table[slot] = 0;

  unsigned nextNode = size;
  uint32_t mask = 1u << (15 - bits);
  for (unsigned s = 0; s < size; s++) {
    unsigned L = lengths[s];
    if (L == 0) continue;
    uint32_t end = start[L] + weight[L];
    if (L <= bits) {
      uint16_t entry = static_cast<uint16_t>(s | L << EntryLengthShift);
      for (uint32_t slot = start[L]; slot < end; slot++) table[slot] = entry;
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

  // The roots, unused slots and links as entries: a symbol (an unused code's 0 too) with its
  // length beside it, or a node.
  for (unsigned slot = firstRoot; slot < tableSize; slot++) table[slot] = MakeEntry(table[slot], size, lengths);
  for (unsigned n = size; n < nextNode; n++) {
    LzhDecoder.TreeLeft[n] = MakeEntry(LzhDecoder.TreeLeft[n], size, lengths);
    LzhDecoder.TreeRight[n] = MakeEntry(LzhDecoder.TreeRight[n], size, lengths);
  }
}

// One length in the short form: three bits v; if v is 7, each further 1 bit adds one and a 0 ends
// the field (7 = 111 0, 16 = 111 and nine 1s and a 0). Above 16 (a damaged stream) it gives 0.
// The ones are counted within the next 32 - k bits, where k is the count of bits read so far
// modulo 8 (the span a 32-bit window that loads whole bytes holds); the bit after the last one
// counted is taken as the closing 0 whatever it is.
unsigned ReadShortLength(void) {
  BitReader& r = LzhDecoder.Bits;
  unsigned span = 29 - ((0u - r.Avail) & 7);  // bits after the first three that the count may see
  unsigned v = TakeBits(3);
  if (v < 7) return v;
  while (v - 7 < span && PeekBits(r, 1)) {
    SkipBits(1);
    v++;
  }
  SkipBits(1);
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

// Follows entry e down its tree, the window's bits from mask on choosing the branches, to a
// symbol's entry. Entry: the tree's depth stays within the window's unconsumed bits.
inline unsigned WalkTree(const BitReader& r, unsigned e, BitWord mask) {
  for (; e & EntryNode; mask >>= 1) {
    unsigned n = e & ~static_cast<unsigned>(EntryNode);
    e = (r.Window & mask) ? LzhDecoder.TreeRight[n] : LzhDecoder.TreeLeft[n];
  }
  return e;
}

// The symbol of a code at the window's top: its table (tableBits wide) at the top bits, then one
// tree step per further bit; consumes the symbol's bits but does not reload. Entry: the window
// holds the whole code.
inline unsigned TakeSymbol(BitReader& r, const uint16_t* table, unsigned tableBits) {
  unsigned e = table[r.Window >> (WordBits - tableBits)];
  if (e & EntryNode) e = WalkTree(r, e, static_cast<BitWord>(1) << (WordBits - 1 - tableBits));
  DropBits(r, e >> EntryLengthShift);
  return e & EntrySymbolMask;
}

// The length or distance code's symbol, without a reload. Entry: AuxTable holds the code; its
// trees are at most 8 steps deep; the window holds at least 16 bits.
inline unsigned DecodeAuxNoRefill(BitReader& r) { return TakeSymbol(r, LzhDecoder.AuxTable, AuxTableBits); }

inline unsigned DecodeAux(BitReader& r) {
  unsigned s = DecodeAuxNoRefill(r);
  Refill(r);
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
    unsigned s = DecodeAux(LzhDecoder.Bits);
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

// The next main symbol, from the window r (a copy of the state's, handed back for a header);
// consumes its bits but does not reload. blockLeft is the loop's copy of BlockLeft; a block size
// of 0 wraps it: that block never ends.
// Entry: the window holds at least 16 bits; MainTable's trees are at most 4 steps deep, so the
// walk's bits stay in the window.
inline unsigned DecodeMain(BitReader& r, uint32_t& blockLeft) {
  if (blockLeft == 0) {
    LzhDecoder.Bits = r;
    ReadBlockHeader();
    r = LzhDecoder.Bits;
    blockLeft = LzhDecoder.BlockLeft;
  }
  blockLeft--;
  return TakeSymbol(r, LzhDecoder.MainTable, MainTableBits);
}

// The next distance value, 0 to 8,191: class j > 0 gives 2^(j-1) plus j - 1 further bits.
// Entry: the window was just reloaded. It leaves at least 16 bits: a 64-bit window holds the
// code and its further bits (at most 16 and 12) and keeps 28; a 32-bit one is reloaded twice.
inline uint32_t DecodeDistance(BitReader& r) {
  unsigned j = DecodeAuxNoRefill(r);
  if constexpr (WordBits < 64) Refill(r);
  unsigned extra = j > 0 ? j - 1 : 0;
  uint32_t distance = (static_cast<uint32_t>(j > 0) << extra) + PeekBits(r, extra);
  DropBits(r, extra);
  if constexpr (WordBits < 64) Refill(r);
  return distance;
}

// Copies a match from the lowest address up, each byte read after the one before it was
// written, so a source fewer than length bytes back repeats its last bytes. Entry: source is
// below destination; room is the bytes from destination to the end of the image (at least length).
inline void CopyMatch(uint8_t* destination, const uint8_t* source, uint32_t length, uint32_t room) {
  size_t back = static_cast<size_t>(destination - source);
  if (sizeof(BitWord) == 8 && back >= 16 && room - length >= 31) {
    // The same in 16-byte steps, at least two, on a 64-bit machine.
    memcpy(destination, source, 16);
    memcpy(destination + 16, source + 16, 16);
    for (uint32_t i = 32; i < length; i += 16) memcpy(destination + i, source + i, 16);
  } else if (back >= 8 && room - length >= 15) {
    // Whole 8-byte steps, at least two: each reads only bytes already written, and the steps past
    // the match's end write bytes that later output overwrites, inside the image.
    memcpy(destination, source, 8);
    memcpy(destination + 8, source + 8, 8);
    for (uint32_t i = 16; i < length; i += 8) memcpy(destination + i, source + i, 8);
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
  LzhDecoder.Bits.Window = 0;
  LzhDecoder.Bits.Avail = 0;
  Refill(LzhDecoder.Bits);
  LzhDecoder.BlockLeft = 0;

  // Every symbol writes at least one byte, so the loop runs at most end times.
  BitReader bits = LzhDecoder.Bits;
  uint32_t blockLeft = 0;
  uint32_t pos = 0;
  uint32_t mark = step;
  while (pos < end) {
    if constexpr (Reports) {
      if (pos >= mark) {
        report(pos, context);
        mark = pos + step;
      }
    }
    unsigned s = DecodeMain(bits, blockLeft);
    Refill(bits);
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
  LzhDecoder.BlockLeft = blockLeft;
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
