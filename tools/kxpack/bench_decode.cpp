// Decoder throughput, a host benchmark (not a test):
//   bench_decode FILE [ROUNDS] [--out DECODED]
// FILE is a payload container (method 0) or an LHA archive whose first member is -lh5- (header
// level 0, 1 or 2). Decodes it ROUNDS times (default 50) into an exactly-sized buffer and prints
// the output size, the CRC of the output and the best and mean MB/s (10^6 bytes of output per
// second). --out writes the decoded bytes, for a comparison with another decoder's output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lha_wrap.h"
#include "payload.h"

namespace {

// The method-0 input DecodeStream takes (u32 size, then the stream), from either file kind.
bool DecoderInput(const std::vector<uint8_t>& file, std::vector<uint8_t>& input) {
  // An archive's method id sits at bytes 2 to 6; a shorter file is no archive.
  bool archive = file.size() >= 7 && std::memcmp(file.data() + 2, "-lh5-", 5) == 0;
  if (file.size() >= 5 && file[0] == MethodLzh && !archive) {
    input.assign(file.begin() + 1, file.end());
    return true;
  }
  kxpack::LhaMember member;
  std::string error;
  if (!kxpack::ReadFirstLhaMember(file.data(), file.size(), member, error) || member.method != "-lh5-") return false;
  input.resize(4);
  for (int i = 0; i < 4; i++) input[i] = uint8_t(member.originalSize >> (8 * i));
  input.insert(input.end(), member.packed.begin(), member.packed.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_decode FILE [ROUNDS] [--out DECODED]\n");
    return 2;
  }
  int rounds = 50;
  const char* outPath = nullptr;
  for (int i = 2; i < argc; i++) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
      outPath = argv[++i];
    else
      rounds = std::atoi(argv[i]);
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "bench_decode: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> input;
  if (!DecoderInput(file, input)) {
    std::fprintf(stderr, "bench_decode: %s is neither a method-0 container nor an -lh5- archive\n", argv[1]);
    return 2;
  }
  uint32_t size = ReadLe32(input.data());
  std::vector<uint8_t> image(size ? size : 1);

  double best = 0, total = 0;
  for (int r = 0; r < rounds; r++) {
    auto t0 = std::chrono::steady_clock::now();
    DecodeStream(input.data(), input.size(), image.data(), size);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    double rate = size / took.count() / 1e6;
    best = rate > best ? rate : best;
    total += took.count();
  }
  std::printf("%s: %zu stream bytes -> %u bytes, crc %04X, %d rounds: best %.1f MB/s, mean %.1f MB/s\n",
              argv[1], input.size() - 4, size, PayloadCrc16(image.data(), size, 0), rounds, best,
              double(size) * rounds / total / 1e6);
  if (outPath) {
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), size);
  }
  return 0;
}
