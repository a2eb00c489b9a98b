// Writes the seed corpus of payload_fuzz: containers of both methods around a small archive image
// (header, three entries, shared data), with flat, deep and single-symbol codes, and the
// independent encoder's fixtures as containers.
//   payload_fuzz_seeds OUTPUT_DIR FIXTURE_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "payload.h"
#include "stream_writer.h"

namespace {

using kxtest::ChainCode;
using kxtest::Code;
using kxtest::FlatCode;
using kxtest::OnlyCode;
using kxtest::StreamWriter;

// Appends v low byte first. Directory offsets, block sizes and run values are all stored this way.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// Builds the image front to back: filler header, three directory entries, then the two data
// blocks. Offsets are needed before any data is placed, so the directory's length is added up
// first.
std::vector<uint8_t> ArchiveImage() {
  const std::string first = "Norvale Kestrix example source\r\nint main(void) { return 0; }\r\n";
  const std::string second = "REM environment\r\nset KESTRIX=C:\\Kestrix\r\n";
  const char* paths[] = {"Bin\\readme.txt", "Demobc\\main.c", "Demowat\\main.c"};
  uint32_t directory = 0;
  // Each entry below takes 4 + 4 + 2 bytes plus the path and its zero byte. EntryFixedSize has to
  // cover those 11 bytes besides the path's characters, or the offsets would miss the data.
  for (const char* p : paths) directory += uint32_t(EntryFixedSize + std::string(p).size());
  uint32_t data = DirectoryStart + directory;
  std::vector<uint8_t> image(ImageHeaderSize, 'K');
  // The first entry points at the second block and the other two share the first one, so the
  // directory order differs from the data order and one block is reached twice.
  const uint32_t offsets[] = {data + uint32_t(first.size()), data, data};
  const std::string* blocks[] = {&second, &first, &first};
  for (int i = 0; i < 3; i++) {
    Put32(image, offsets[i]);
    Put32(image, uint32_t(blocks[i]->size()));
    uint16_t crc = PayloadCrc16(reinterpret_cast<const uint8_t*>(blocks[i]->data()), blocks[i]->size(), 0);
    image.push_back(uint8_t(crc));
    image.push_back(uint8_t(crc >> 8));
    // The + 1 copies the path's terminating zero as well, which a reader of the directory needs to
    // find its end.
    image.insert(image.end(), paths[i], paths[i] + std::string(paths[i]).size() + 1);
  }
  image.insert(image.end(), first.begin(), first.end());
  image.insert(image.end(), second.begin(), second.end());
  return image;
}

// Literals and greedy matches of 3 to 256 bytes, in one block of the given codes.
std::vector<uint8_t> LzhContainer(const std::vector<uint8_t>& image, const Code& lengthCode, const Code& mainCode,
                                  const Code& distanceCode) {
  // Main below 256 is a literal and its Distance is not used; from 256 up it is a match of Main -
  // 253 bytes.
  struct Symbol {
    unsigned Main, Distance;
  };
  std::vector<Symbol> symbols;
  for (size_t pos = 0; pos < image.size();) {
    size_t best = 0, bestBack = 0;
    // Tries each distance up to 8192, nearest first. Only a longer match replaces the best one, so
    // the nearest wins a tie.
    for (size_t back = 1; back <= pos && back <= 8192; back++) {
      // The compared bytes may run past pos, as in a run of one repeated letter; the decoder will
      // have produced them by the time it copies them. The limit of 256 keeps the symbol at 509 or
      // below.
      size_t n = 0;
      while (n < 256 && pos + n < image.size() && image[pos + n] == image[pos + n - back]) n++;
      if (n > best) best = n, bestBack = back;
    }
    // A match of 3 is symbol 256, the first one after the literals, so anything shorter goes out
    // as a literal.
    if (best >= 3) {
      // Distances are stored less one: the byte directly before pos is distance 0.
      symbols.push_back({unsigned(best + 253), unsigned(bestBack - 1)});
      pos += best;
    } else {
      symbols.push_back({image[pos++], 0});
    }
  }
  StreamWriter w;
  // The header comes before the symbols and holds their number, which is why they are collected
  // first.
  w.Header(unsigned(symbols.size()), lengthCode, mainCode, distanceCode);
  for (const Symbol& s : symbols) s.Main < 256 ? w.Literal(uint8_t(s.Main)) : w.Match(s.Main - 253, s.Distance);
  std::vector<uint8_t> container = {MethodLzh};
  std::vector<uint8_t> input = w.Input(uint32_t(image.size()));
  container.insert(container.end(), input.begin(), input.end());
  return container;
}

// The first block's main lengths all come from length symbol 10, which costs no bits and means 8.
// In the second block '!' is the only main symbol, so its four symbols need no writer calls.
std::vector<uint8_t> SingleSymbolContainer() {
  StreamWriter w;
  w.Header(5, OnlyCode(10), Code{std::vector<uint8_t>(256, 8)}, OnlyCode(1));
  for (char c : std::string("seeds")) w.Literal(uint8_t(c));
  w.Header(4, FlatCode(19), OnlyCode('!'), OnlyCode(0));
  std::vector<uint8_t> container = {MethodLzh};
  // Five letters of "seeds" plus four '!' make 9 bytes.
  std::vector<uint8_t> input = w.Input(9);
  container.insert(container.end(), input.begin(), input.end());
  return container;
}

std::vector<uint8_t> WordRunContainer() {
  std::vector<uint8_t> container = {MethodWordRuns};
  // The first and third values repeat; the second and fourth step by 4096.
  const uint32_t values[] = {0xFFF, 0x1003, 0x1403, 0x0A0D0A0D};
  for (uint32_t v : values) {
    container.push_back(3);
    Put32(container, v);
  }
  container.push_back(0);
  return container;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed before ok is looked at, so a short write does not leave it open. A failing
  // close counts as a failed write, since buffered bytes may only go out then.
  return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives an empty result, which main turns away by its size check.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: payload_fuzz_seeds OUTPUT_DIR FIXTURE_DIR\n");
    return 2;
  }
  std::string out = argv[1], fixtures = argv[2];
  std::vector<uint8_t> image = ArchiveImage();
  // Fourteen symbols in a chain reach codes of 13 bits, the last two sharing that length.
  Code deepDistance = ChainCode({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 14);
  bool ok = Write(out + "/archive_flat", LzhContainer(image, FlatCode(19), FlatCode(510), FlatCode(14))) &&
            Write(out + "/archive_deep_distance", LzhContainer(image, FlatCode(19), FlatCode(510), deepDistance)) &&
            Write(out + "/single_symbols", SingleSymbolContainer()) &&
            Write(out + "/word_runs", WordRunContainer());
  for (const char* name : {"words.lh5", "mixed.lh5"}) {
    std::vector<uint8_t> container = {MethodLzh};
    std::vector<uint8_t> input = ReadAll(fixtures + "/" + name);
    container.insert(container.end(), input.begin(), input.end());
    // Four bytes would be the size field alone, with no stream behind it. Once ok is false,
    // nothing more is written.
    ok = ok && input.size() > 4 && Write(out + "/" + name, container);
  }
  if (!ok) std::fprintf(stderr, "payload_fuzz_seeds: could not write the seeds into %s\n", out.c_str());
  return ok ? 0 : 1;
}
