// Cross-checks with independent LHA implementations (Debian's lhasa, jlha, bsdtar and 7zz):
//  - our streams, wrapped in an LHA header, extract byte-exact with each of them;
//  - archives that jlha makes at -lh5- decode byte-exact with the installer's decoder.
// A tool's test skips only when the tool is not installed (scripts/install-deps.sh installs
// them). The tools do not always fail loudly (lhasa exits 0 on a header it cannot read), so
// every check compares the bytes that come out.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <iterator>
#include <string>
#include <vector>

#include "lh5_encode.h"
#include "lh5_test_data.h"
#include "lha_wrap.h"
#include "payload.h"

namespace {

using lh5test::Bytes;

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/lh5_crosscheck_XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~TempDir() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command; its exit status.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Input {
  std::string name;
  Bytes data;
  size_t maxBlock;  // the encoder's block limit for this input
};

// Inputs that reach the parts of the format where decoders differ most: several blocks, codes
// limited to 16 bits, one-symbol codes (count 0), the longest distance, and tiny streams, whose
// last block is short and whose end falls anywhere in a byte.
std::vector<Input> Inputs() {
  std::vector<Input> in;
  in.push_back({"source text", lh5test::SourceText(120000, 31), 65535});
  Bytes mixed = lh5test::SourceText(50000, 32);
  const Bytes noise = lh5test::RandomBytes(150000, 33);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  in.push_back({"text and random: several blocks", mixed, 65535});
  in.push_back({"fibonacci frequencies: 16-bit codes", lh5test::FibonacciBytes(24, 34), 65535});
  in.push_back({"run in tiny blocks: one-symbol codes", Bytes(40000, 0x20), 3});
  Bytes far;
  const Bytes unit = lh5test::RandomBytes(8192, 35);
  for (int i = 0; i < 3; ++i) far.insert(far.end(), unit.begin(), unit.end());
  in.push_back({"repeats at distance 8192", far, 65535});
  for (size_t n = 1; n <= 9; ++n) {
    const Bytes text = lh5test::SourceText(n, uint32_t(n));
    in.push_back({std::to_string(n) + " bytes of text", text, 65535});
    in.push_back({std::to_string(n) + " bytes of text, one symbol per block", text, 1});
    in.push_back({std::to_string(n) + " equal bytes, one symbol per block", Bytes(n * 3, 'z'), 1});
  }
  return in;
}

struct Extractor {
  const char* tool;     // must exist for the test to run
  const char* command;  // %A archive, %D a directory for output, %O the output file
};

// Names the tool in test names and messages.
void PrintTo(const Extractor& x, std::ostream* os) { *os << x.tool; }

std::string Expand(std::string s, const std::string& archive, const std::string& dir, const std::string& out) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"%A", archive}, {"%D", dir}, {"%O", out}})
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, 2, value);
  return s;
}

class OtherDecoders : public testing::TestWithParam<Extractor> {};

TEST_P(OtherDecoders, ExtractOurStreamsByteExact) {
  const Extractor& x = GetParam();
  if (access(x.tool, X_OK) != 0) GTEST_SKIP() << x.tool << " is not installed (scripts/install-deps.sh)";
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const Input& in : Inputs()) {
    const Bytes& data = in.data;
    kxpack::Lh5Options opt;
    opt.maxBlockSymbols = in.maxBlock;
    const Bytes stream = kxpack::EncodeLh5(data.data(), data.size(), opt);
    for (int level : {0, 2}) {
      if (level == 2 && data.size() < 1000) continue;  // the header level matters little here
      SCOPED_TRACE(testing::Message() << in.name << ", header level " << level);
      const std::string archive = dir / "a.lzh", out = dir / "x/member.bin";
      WriteFile(archive, kxpack::WrapLh5(stream, data.data(), data.size(), "member.bin", level));
      ASSERT_EQ(Shell("rm -rf '" + dir / "x" + "' && mkdir '" + dir / "x" + "'"), 0);
      const std::string cmd = Expand(x.command, archive, dir / "x", out);
      EXPECT_EQ(Shell(cmd), 0) << cmd;
      EXPECT_EQ(ReadFile(out), data);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, OtherDecoders,
    // lhasa t, bsdtar and 7zz t fail on a wrong CRC-16 in our header; jlha reports it but exits 0.
    testing::Values(Extractor{"/usr/bin/lhasa", "lhasa tq '%A' && lhasa pq '%A' > '%O'"},
                    Extractor{"/usr/bin/jlha", "cd '%D' && jlha xq '%A'"},
                    Extractor{"/usr/bin/bsdtar", "bsdtar -xOf '%A' > '%O'"},
                    Extractor{"/usr/bin/7zz", "7zz t '%A' > /dev/null && 7zz e -so '%A' > '%O' 2>/dev/null"}),
    [](const testing::TestParamInfo<Extractor>& info) {
      const std::string tool = info.param.tool;
      return tool.substr(tool.rfind('/') + 1);
    });

// jlha's own -lh5- encoder (c with o5), in every header level it writes: the member must be -lh5-,
// carry the CRC we compute, and decode with the installer's decoder.
TEST(JlhaStreams, DecodeWithTheInstallerDecoder) {
  if (access("/usr/bin/jlha", X_OK) != 0) GTEST_SKIP() << "/usr/bin/jlha is not installed (scripts/install-deps.sh)";
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (const Input& in : Inputs()) {
    const Bytes& data = in.data;
    if (data.size() < 1000) continue;  // jlha stores small files uncompressed
    WriteFile(dir / "member.bin", data);
    for (int level : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << in.name << ", header level " << level);
      const std::string archive = dir / ("j" + std::to_string(level) + ".lzh");
      ASSERT_EQ(Shell("cd '" + dir.path() + "' && jlha c" + std::to_string(level) + "o5q '" + archive +
                      "' member.bin > /dev/null"),
                0);
      const Bytes bytes = ReadFile(archive);
      kxpack::LhaMember m;
      std::string error;
      ASSERT_TRUE(kxpack::ReadFirstLhaMember(bytes.data(), bytes.size(), m, error)) << error;
      EXPECT_EQ(m.level, level);
      EXPECT_EQ(m.name, "member.bin");
      ASSERT_EQ(m.method, "-lh5-");
      ASSERT_EQ(m.originalSize, data.size());
      EXPECT_EQ(m.crc, kxpack::LhaCrc16(data.data(), data.size()));
      Bytes input = {uint8_t(data.size()), uint8_t(data.size() >> 8), uint8_t(data.size() >> 16),
                     uint8_t(data.size() >> 24)};
      input.insert(input.end(), m.packed.begin(), m.packed.end());
      Bytes image(data.size());
      EXPECT_EQ(DecodeStream(input.data(), input.size(), image.data(), uint32_t(image.size())), data.size());
      EXPECT_EQ(image, data);
    }
  }
}

}  // namespace
