// lh5tool: the encoder and the LHA wrapping on the command line, for the cross-check scripts
// and the benchmark (a host test tool, not part of the payload build).
//
//   lh5tool encode [--as stream|container|lzh0|lzh2] [--smallest] [--passes N] [--max-block N]
//                  [--no-split] [--name NAME] IN OUT
//       stream:    the bare -lh5- stream
//       container: the payload container (method 0, u32 size, stream), as DecodeStream and
//                  kxpack decode read it (the default)
//       lzh0/lzh2: a one-file LHA archive with a level-0 or level-2 header
//     --smallest: the encoder's smallest effort (the default is its fast one)
//     prints: input bytes, stream bytes, percent, blocks, longest code in bits, blocks whose
//     code needed length limiting, seconds, MB/s (10^6 input bytes per second)
//   lh5tool unwrap ARCHIVE OUT    the first member of an LHA archive (method -lh5-), as a container
//   lh5tool decode CONTAINER OUT  decodes a container with the installer's DecodeStream
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lh5_encode.h"
#include "lha_wrap.h"
#include "payload.h"

namespace {

bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(out.flush());
}

std::vector<uint8_t> Container(uint32_t size, const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> c(5 + stream.size());
  c[0] = MethodLzh;
  for (int i = 0; i < 4; ++i) c[size_t(1 + i)] = uint8_t(size >> (8 * i));
  std::copy(stream.begin(), stream.end(), c.begin() + 5);
  return c;
}

int Usage() {
  std::fprintf(stderr,
               "usage: lh5tool encode [--as stream|container|lzh0|lzh2] [--smallest] [--passes N]\n"
               "                      [--max-block N] [--no-split] [--name NAME] IN OUT\n"
               "       lh5tool unwrap ARCHIVE OUT\n"
               "       lh5tool decode CONTAINER OUT\n");
  return 2;
}

int Encode(int argc, char** argv) {
  kxpack::Lh5Options opt;
  kxpack::Lh5Stats stats;
  opt.stats = &stats;
  std::string as = "container", name;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--as" || a == "--passes" || a == "--max-block" || a == "--name") && i + 1 >= argc) return Usage();
    if (a == "--as")
      as = argv[++i];
    else if (a == "--passes")
      opt.passes = std::atoi(argv[++i]);
    else if (a == "--max-block")
      opt.maxBlockSymbols = size_t(std::atol(argv[++i]));
    else if (a == "--name")
      name = argv[++i];
    else if (a == "--smallest")
      opt.effort = kxpack::Lh5Effort::kSmallest;
    else if (a == "--no-split")
      opt.splitBlocks = false;
    else
      files.push_back(a);
  }
  if (files.size() != 2 || (as != "stream" && as != "container" && as != "lzh0" && as != "lzh2")) return Usage();
  std::vector<uint8_t> in;
  if (!ReadAll(files[0], in)) {
    std::fprintf(stderr, "lh5tool: cannot read %s\n", files[0].c_str());
    return 1;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<uint8_t> stream = kxpack::EncodeLh5(in.data(), in.size(), opt);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (name.empty()) name = files[0].substr(files[0].find_last_of('/') + 1);
  std::vector<uint8_t> out;
  if (as == "stream")
    out = stream;
  else if (as == "container")
    out = Container(uint32_t(in.size()), stream);
  else
    out = kxpack::WrapLh5(stream, in.data(), in.size(), name, as == "lzh0" ? 0 : 2);
  if (!WriteAll(files[1], out)) {
    std::fprintf(stderr, "lh5tool: cannot write %s\n", files[1].c_str());
    return 1;
  }
  std::printf("%zu %zu %.3f%% blocks %zu longest %d limited %zu %.3f s %.2f MB/s\n", in.size(),
              stream.size(), in.empty() ? 0.0 : 100.0 * double(stream.size()) / double(in.size()),
              stats.blocks, stats.longestCode, stats.limitedCodes, seconds,
              seconds > 0 ? double(in.size()) / seconds / 1e6 : 0.0);
  return 0;
}

int Unwrap(const std::string& from, const std::string& to) {
  std::vector<uint8_t> archive;
  if (!ReadAll(from, archive)) {
    std::fprintf(stderr, "lh5tool: cannot read %s\n", from.c_str());
    return 1;
  }
  kxpack::LhaMember member;
  std::string error;
  if (!kxpack::ReadFirstLhaMember(archive.data(), archive.size(), member, error)) {
    std::fprintf(stderr, "lh5tool: %s: %s\n", from.c_str(), error.c_str());
    return 1;
  }
  if (member.method != "-lh5-") {
    std::fprintf(stderr, "lh5tool: %s: method %s, not -lh5-\n", from.c_str(), member.method.c_str());
    return 1;
  }
  return WriteAll(to, Container(member.originalSize, member.packed)) ? 0 : 1;
}

int Decode(const std::string& from, const std::string& to) {
  std::vector<uint8_t> c;
  if (!ReadAll(from, c) || c.size() < 5 || c[0] != MethodLzh) {
    std::fprintf(stderr, "lh5tool: %s is not a method-0 container\n", from.c_str());
    return 1;
  }
  const uint32_t size = ReadLe32(c.data() + 1);
  std::vector<uint8_t> image(size);
  const uint32_t got = DecodeStream(c.data() + 1, c.size() - 1, image.data(), size);
  image.resize(got);
  return WriteAll(to, image) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  if (cmd == "encode") return Encode(argc - 2, argv + 2);
  if (cmd == "unwrap" && argc == 4) return Unwrap(argv[2], argv[3]);
  if (cmd == "decode" && argc == 4) return Decode(argv[2], argv[3]);
  return Usage();
}
