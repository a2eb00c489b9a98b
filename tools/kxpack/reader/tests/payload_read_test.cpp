// Reading payloads back: containers made by hand and their limits, safe target paths and the PE
// resource lookup (the walk over built images is tested with the builder, in tools/kxpack/tests).
#include "payload_read.h"

#include <gtest/gtest.h>

#include <cstring>

#include "file_io.h"
#include "kxpack_test_support.h"
#include "pe_resource.h"

namespace kxpack {
namespace {

std::string Problems(const DirectoryWalk& walk) {
  std::string all;
  for (const std::string& p : walk.problems) all += p + "\n";
  return all;
}

TEST(WalkDirectory, ImageShorterThanItsHeader) {
  const uint8_t image[5] = {};
  DirectoryWalk walk = WalkDirectory(image, 5);
  EXPECT_TRUE(walk.entries.empty());
  EXPECT_NE(Problems(walk).find("shorter than its header"), std::string::npos);
}

TEST(UnpackContainer, RefusesWhatItCannotExpand) {
  struct Case {
    std::vector<uint8_t> container;
    const char* message;
  };
  const Case cases[] = {
      {{}, "empty"},
      {{0, 1, 0}, "truncated"},
      {{7, 0, 0, 0, 0}, "unknown payload method 7"},
      {{0, 1, 0, 0, 0x40, 0}, "more than the limit"},  // 1 GiB + 1
  };
  for (const Case& c : cases) {
    try {
      UnpackContainer(c.container.data(), c.container.size(), "p.bin");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const Failure& f) {
      EXPECT_EQ(f.file, "p.bin");
      EXPECT_NE(std::string(f.what()).find(c.message), std::string::npos) << f.what();
    }
  }
}

// A block of one literal 'K', then the cheapest blocks there are: 65,535 matches of 256 bytes
// from 1 byte back, each from no bits (the main code's only symbol 509 and the distance code's
// only class 0, both sent with a count of 0), in a header of 52 bits: the count (16 ones), the
// length code (5 + 5 zero bits), the main code (9 zero bits, then 509) and the distance code
// (4 + 4 zero bits). The image is 'K' all through, as far as the stream's own bits reach.
std::vector<uint8_t> CheapestBlocksContainer(unsigned blocks, uint32_t imageSize) {
  std::vector<bool> bits;
  auto put = [&](uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) bits.push_back((value >> i) & 1);
  };
  put(1, 16), put(0, 10), put(0, 9), put('K', 9), put(0, 8);
  for (unsigned b = 0; b < blocks; ++b) put(65535, 16), put(0, 10), put(0, 9), put(509, 9), put(0, 8);
  std::vector<uint8_t> container = {MethodLzh};
  for (int i = 0; i < 4; ++i) container.push_back(static_cast<uint8_t>(imageSize >> (8 * i)));
  for (size_t at = 0; at < bits.size(); at += 8) {
    uint8_t byte = 0;
    for (size_t i = 0; i < 8; ++i) byte = static_cast<uint8_t>(byte << 1 | (at + i < bits.size() && bits[at + i]));
    container.push_back(byte);
  }
  return container;
}

constexpr uint64_t kCheapestBlock = uint64_t{65535} * 256;

// Whole headers of 52 bits, and one block more, of 16,776,960 bytes each: a stream of 415 bytes
// is the longest that cannot give the largest image.
TEST(LongestImageOfStream, CountsABlockPerHeaderThatFitsAndOneMore) {
  const struct {
    size_t streamLength;
    uint64_t blocks;
  } cases[] = {{0, 1}, {6, 1}, {7, 2}, {12, 2}, {13, 3}, {415, 64}, {416, 65}};
  for (const auto& c : cases)
    EXPECT_EQ(LongestImageOfStream(c.streamLength), c.blocks * kCheapestBlock) << c.streamLength;
  EXPECT_LT(LongestImageOfStream(415), kMaxImageSize);
  EXPECT_GE(LongestImageOfStream(416), kMaxImageSize);
}

// The bound holds streams that really give that much (1.3 and 1.7 MB a byte here, where symbols of
// one bit or more would give at most 2,048 bytes): declared, their size is accepted and decoded
// from their own bits; one byte more than their stream can give is refused before anything is
// decoded.
TEST(UnpackContainer, AcceptsWhatTheStreamCanGiveAndRefusesMore) {
  for (unsigned blocks : {1u, 2u}) {
    SCOPED_TRACE(blocks);
    const uint32_t gives = static_cast<uint32_t>(1 + blocks * kCheapestBlock);
    const std::vector<uint8_t> container = CheapestBlocksContainer(blocks, gives);
    const size_t streamLength = container.size() - ContainerHeaderSize;
    ASSERT_LE(gives, LongestImageOfStream(streamLength));
    UnpackedImage image = UnpackContainer(container.data(), container.size(), "p.bin");
    ASSERT_EQ(image.size, gives);
    for (uint32_t at : {0u, gives / 2, gives - 1}) EXPECT_EQ(image.bytes[at], 'K') << at;

    const uint32_t tooMuch = static_cast<uint32_t>(LongestImageOfStream(streamLength) + 1);
    const std::vector<uint8_t> damaged = CheapestBlocksContainer(blocks, tooMuch);
    try {
      UnpackAndWalk(damaged.data(), damaged.size(), "p.bin");
      ADD_FAILURE() << "accepted an image of " << tooMuch << " bytes from " << streamLength << " stream bytes";
    } catch (const Failure& f) {
      EXPECT_EQ(std::string(f.what()), "the payload declares an image of " + std::to_string(tooMuch) +
                                           " bytes, more than a stream of " + std::to_string(streamLength) +
                                           " bytes can give (at most " + std::to_string(tooMuch - 1) +
                                           "; a damaged container)");
    }
  }
}

// A foreign header before a long run of zeros reads as entries of 11 zero bytes, each with an
// empty path: the guess stops where a header's count would, and the walk keeps the text of its
// first problems only, counting them all.
TEST(WalkDirectory, AGuessedDirectoryStopsAtTheLargestCountAndKeepsItsFirstProblems) {
  std::vector<uint8_t> image(kImageHeaderSize + EntryFixedSize * (kMaxEntries + 1000), 0);
  std::memset(image.data(), 'x', kImageHeaderSize);
  DirectoryWalk walk = WalkDirectory(image.data(), static_cast<uint32_t>(image.size()));
  EXPECT_FALSE(walk.countFromHeader);
  EXPECT_EQ(walk.entries.size(), kMaxEntries);
  EXPECT_EQ(walk.problemCount, 1 + kMaxEntries + 1u);  // the header, every empty path, the stop
  ASSERT_EQ(walk.problems.size(), kKeptProblems);
  EXPECT_NE(walk.problems[0].find("not a kxpack header"), std::string::npos) << walk.problems[0];
  EXPECT_EQ(walk.problems[1], "entry 1: cannot be written on Windows: the path is empty");
  EXPECT_EQ(walk.problems[kKeptProblems - 1], "entry 19: cannot be written on Windows: the path is empty");

  image.resize(kImageHeaderSize + EntryFixedSize * kMaxEntries);  // ends where the guess would stop
  DirectoryWalk shorter = WalkDirectory(image.data(), static_cast<uint32_t>(image.size()));
  EXPECT_EQ(shorter.entries.size(), kMaxEntries);
  EXPECT_EQ(shorter.problemCount, 1 + kMaxEntries + 0u);
}

TEST(UnpackContainer, WordRunContainersExpandToo) {
  const uint8_t container[] = {1, 3, 0x03, 0x10, 0, 0, 0};  // method 1: three words stepping from 0x1003
  UnpackedImage image = UnpackContainer(container, sizeof container, "w.bin");
  ASSERT_EQ(image.size, 12u);
  EXPECT_EQ(image.bytes[4], 0x03);
  EXPECT_EQ(image.bytes[5], 0x20);
}

TEST(SafeRelativePath, ConvertsSeparatorsAndRefusesEscapes) {
  std::string why;
  EXPECT_EQ(SafeRelativePath("a\\b\\c.txt", &why), "a/b/c.txt");
  EXPECT_EQ(SafeRelativePath("a/b", &why), "a/b");
  EXPECT_EQ(SafeRelativePath("..x\\y..", &why), "..x/y..");
  for (const char* bad : {"", "\\abs", "/abs", "C:\\x", "C:x", "a\\..\\b", "..", "a\\.\\b", "a\\\\b", "a\\", "..\\..\\etc"}) {
    why.clear();
    EXPECT_EQ(SafeRelativePath(bad, &why), "") << bad;
    EXPECT_NE(why, "") << bad;
  }
}

// ---------------------------------------------------------------------------------------------
// PE resources

PeResource Find(const std::string& pe, uint32_t type = 1000, uint32_t name = 1) {
  PeResource r;
  std::string why;
  if (!FindPeResource(reinterpret_cast<const uint8_t*>(pe.data()), pe.size(), type, name, &r, &why))
    throw std::runtime_error(why);
  return r;
}

TEST(FindPeResource, FindsTheBytesOfTypeAndNameInAnyLanguage) {
  struct Case {
    std::vector<std::pair<uint32_t, std::string>> languages;
    bool decoys;
    uint32_t language;
    std::string bytes;
  };
  const Case cases[] = {
      {{{0, "payload bytes"}}, false, 0, "payload bytes"},
      {{{1031, "german"}}, false, 1031, "german"},
      {{{1033, "english"}, {0, "neutral"}}, false, 0, "neutral"},  // neutral wins
      {{{1033, "english"}, {2057, "british"}}, true, 1033, "english"},
  };
  for (const Case& c : cases) {
    kxtest::PeLayout layout;
    layout.languages = c.languages;
    layout.decoyEntries = c.decoys;
    std::string pe = kxtest::MakePe(layout);
    PeResource r = Find(pe);
    EXPECT_EQ(r.language, c.language);
    EXPECT_EQ(pe.substr(r.fileOffset, r.size), c.bytes);
  }
}

TEST(FindPeResource, SaysWhatIsMissing) {
  kxtest::PeLayout layout;
  layout.languages = {{0, "x"}};
  std::string pe = kxtest::MakePe(layout);
  struct Case {
    std::string file;
    uint32_t type, name;
    const char* message;
  };
  const Case cases[] = {
      {pe, 1000, 2, "no resource type 1000, name 2"},
      {pe, 1001, 1, "no resource type 1001, name 1"},
      {"MZ", 1000, 1, "not a PE file"},
      {pe.substr(0, 0x90), 1000, 1, "not a PE file"},
      {pe.substr(0, 0x150), 1000, 1, "truncated"},
      {pe.substr(0, 0x200), 1000, 1, "outside the file"},
  };
  for (const Case& c : cases) {
    PeResource r;
    std::string why;
    EXPECT_FALSE(FindPeResource(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), c.type, c.name, &r, &why));
    EXPECT_NE(why.find(c.message), std::string::npos) << c.message << " / " << why;
  }
}

// Any single damaged byte of the headers or the tree, and any truncation: the lookup must stay
// inside the file and never report bytes beyond its end.
TEST(FindPeResource, DamagedFilesStayInBounds) {
  kxtest::PeLayout layout;
  layout.languages = {{1033, "english"}, {0, "neutral"}};
  layout.decoyEntries = true;
  const std::string pe = kxtest::MakePe(layout);
  auto check = [](const std::string& file) {
    PeResource r;
    std::string why;
    if (FindPeResource(reinterpret_cast<const uint8_t*>(file.data()), file.size(), 1000, 1, &r, &why)) {
      EXPECT_LE(r.fileOffset, file.size());
      EXPECT_LE(r.size, file.size() - r.fileOffset);
    } else {
      EXPECT_NE(why, "");
    }
  };
  for (size_t at = 0; at < 0x300 && at < pe.size(); ++at)
    for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
      std::string damaged = pe;
      damaged[at] = static_cast<char>(value);
      check(damaged);
    }
  for (size_t length = 0; length <= pe.size(); ++length) check(pe.substr(0, length));
}

}  // namespace
}  // namespace kxpack
