// The archive image kxpack lays out, checked through the installer's own walk and decoder.
#include "image_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "payload.h"
#include "payload_read.h"

namespace kxpack {
namespace {

PackFile File(const std::string& path, const std::string& data, bool corrupt = false) {
  PackFile f;
  f.archivePath = path;
  f.data.assign(data.begin(), data.end());
  f.corruptCrc = corrupt;
  return f;
}

std::vector<ArchiveEntry> Walk(const std::vector<uint8_t>& image, uint32_t count) {
  std::vector<ArchiveEntry> entries;
  uint32_t cursor = DirectoryStart;
  for (uint32_t i = 0; i < count; ++i) {
    ArchiveEntry e;
    if (!TakeArchiveEntry(image.data(), static_cast<uint32_t>(image.size()), &cursor, &e)) break;
    entries.push_back(e);
  }
  return entries;
}

TEST(BuildImage, HeaderDirectoryAndSharedBlocks) {
  PackedImage p = BuildImage({File("a.txt", "abc"), File("b\\c", "world!"), File("d", "abc"), File("e", ""),
                              File("f", "")});
  const std::vector<uint8_t>& image = p.image;
  ASSERT_GE(image.size(), 13u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 9), std::string("KXPACK\x01\x05\x00", 9));
  EXPECT_EQ(image[11], 0);
  EXPECT_EQ(image[12], 0);
  EXPECT_EQ(p.fileCount, 5u);
  EXPECT_EQ(p.blockCount, 3u);  // "abc", "world!" and the empty block

  std::vector<ArchiveEntry> e = Walk(image, 5);
  ASSERT_EQ(e.size(), 5u);
  const uint32_t dataStart = 13 + (11 + 5) + (11 + 3) + (11 + 1) * 3;
  EXPECT_STREQ(e[0].Path, "a.txt");
  EXPECT_STREQ(e[1].Path, "b\\c");
  EXPECT_EQ(e[0].DataOffset, dataStart);
  EXPECT_EQ(e[0].DataCrc, 0x1EE4);  // the checksum's check value for "abc"
  EXPECT_EQ(e[1].DataOffset, dataStart + 3);
  EXPECT_EQ(e[2].DataOffset, e[0].DataOffset);
  EXPECT_EQ(e[2].DataSize, 3u);
  EXPECT_EQ(e[3].DataOffset, dataStart + 9);  // the empty block, shared by e and f, at the very end
  EXPECT_EQ(e[3].DataSize, 0u);
  EXPECT_EQ(e[3].DataCrc, 0);
  EXPECT_EQ(e[4].DataOffset, e[3].DataOffset);
  EXPECT_EQ(image.size(), dataStart + 9u);
  EXPECT_EQ(image[9] | image[10] << 8, PayloadCrc16(image.data() + 13, dataStart - 13, 0));  // directory CRC
  EXPECT_EQ(std::string(image.begin() + dataStart, image.end()), "abcworld!");
}

TEST(BuildImage, BlocksFollowTheOrderInWhichTheDirectoryFirstNamesThem) {
  PackedImage p = BuildImage({File("x", "second"), File("y", "first"), File("z", "second")});
  std::vector<ArchiveEntry> e = Walk(p.image, 3);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_LT(e[0].DataOffset, e[1].DataOffset);
  EXPECT_EQ(e[1].DataOffset + e[1].DataSize, p.image.size());
  EXPECT_EQ(e[2].DataOffset, e[0].DataOffset);
}

TEST(BuildImage, CorruptCrcChangesOnlyThatEntrysStoredCrc) {
  std::vector<PackFile> files = {File("a", "123456789"), File("b", "123456789")};
  PackedImage good = BuildImage(files);
  files[1].corruptCrc = true;
  PackedImage bad = BuildImage(files);
  ASSERT_EQ(bad.image.size(), good.image.size());
  std::vector<ArchiveEntry> g = Walk(good.image, 2), b = Walk(bad.image, 2);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(g[1].DataCrc, 0xBEEF);
  EXPECT_EQ(b[0].DataCrc, 0xBEEF);
  EXPECT_NE(b[1].DataCrc, 0xBEEF);
  EXPECT_EQ(b[1].DataOffset, b[0].DataOffset);  // same block: the data itself is unchanged
  DirectoryWalk walk = WalkDirectory(bad.image.data(), static_cast<uint32_t>(bad.image.size()));
  ASSERT_EQ(walk.problems.size(), 1u);
  EXPECT_NE(walk.problems[0].find("b: CRC check failed"), std::string::npos) << walk.problems[0];
}

TEST(MakeContainer, InstallerDecoderGivesTheImageBack) {
  std::vector<PackFile> files;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the example Makefile\r\n";
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  files.push_back(File("Demo\\Makefile", text));
  files.push_back(File("Bin\\tool.bin", noise));
  PackedImage p = BuildImage(files);
  std::vector<uint8_t> container = MakeContainer(p.image);
  ASSERT_GE(container.size(), 5u);
  EXPECT_EQ(container[0], 0);
  uint32_t declared = container[1] | container[2] << 8 | container[3] << 16 | uint32_t{container[4]} << 24;
  EXPECT_EQ(declared, p.image.size());
  std::vector<uint8_t> image(p.image.size());
  ASSERT_EQ(UnpackPayload(container.data(), container.size(), image.data(), declared), declared);
  EXPECT_TRUE(image == p.image);
}

// "f" and the number: the file names of the many-block tests.
std::string Numbered(size_t i) {
  std::string name(1, 'f');
  name += std::to_string(i);
  return name;
}

std::string Noise(size_t n, uint32_t seed) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  return out;
}

// How many places apart blocks x and y lie in order.
size_t Distance(const std::vector<size_t>& order, size_t x, size_t y) {
  const size_t a = size_t(std::find(order.begin(), order.end(), x) - order.begin());
  const size_t b = size_t(std::find(order.begin(), order.end(), y) - order.begin());
  return a > b ? a - b : b - a;
}

// Each entry still names its own data wherever its block lies.
void ExpectEntriesNameTheirData(const PackedImage& p, const std::vector<PackFile>& files) {
  DirectoryWalk walk = WalkDirectory(p.image.data(), static_cast<uint32_t>(p.image.size()));
  EXPECT_TRUE(walk.problems.empty()) << walk.problems[0];
  ASSERT_EQ(walk.entries.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const ArchiveEntry& e = walk.entries[i].entry;
    EXPECT_EQ(std::string(e.Path), files[i].archivePath);
    EXPECT_EQ(std::vector<uint8_t>(e.Data, e.Data + e.DataSize), files[i].data) << e.Path;
  }
}

TEST(BuildImage, PlacesTheBlocksInAGivenOrder) {
  std::vector<PackFile> files = {File("a", "first"), File("b", "second"), File("c", "first"), File("d", "third")};
  PackedImage p = BuildImage(files, {2, 0, 1});  // "third", "first", "second"
  ASSERT_EQ(p.blockCount, 3u);
  const size_t dataStart = p.image.size() - std::strlen("thirdfirstsecond");
  EXPECT_EQ(std::string(p.image.begin() + long(dataStart), p.image.end()), "thirdfirstsecond");
  ExpectEntriesNameTheirData(p, files);
  for (const std::vector<size_t>& bad : std::vector<std::vector<size_t>>{{0, 1}, {0, 1, 1}, {0, 1, 3}, {0, 1, 2, 3}})
    EXPECT_THROW(BuildImage(files, bad), std::invalid_argument);
}

// Two near-copies of a 6,000-byte block, 12,000 unrelated bytes apart in directory order: beyond
// the window of each other until the order puts them side by side.
TEST(PackPayload, KeepsTheSimilarityOrderOnlyWhenItPacksSmaller) {
  std::string shared = Noise(6000, 7), variant = shared;
  variant[3000] ^= 0x55;
  std::vector<PackFile> files = {File("a.bin", shared), File("b.bin", Noise(12000, 8)), File("c.bin", variant),
                                 File("d.bin", Noise(500, 9))};
  std::vector<size_t> order = SimilarityOrder(BuildImage(files), files);
  EXPECT_EQ(order, (std::vector<size_t>{0, 2, 1, 3}));
  // The pair trials find the near-copies worth most beside each other, in either order.
  order = PairOrder(BuildImage(files), files);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(Distance(order, 0, 2), 1u) << "a.bin and c.bin apart";
  EXPECT_EQ(Distance(SharedStringOrder(BuildImage(files), files), 0, 2), 1u) << "a.bin and c.bin apart";

  for (Lh5Effort effort : {Lh5Effort::kFast, Lh5Effort::kSmallest}) {
    PackOptions options;
    options.effort = effort;
    PackedPayload chosen = PackPayload(files, options);
    options.directoryOrder = true;
    PackedPayload kept = PackPayload(files, options);
    EXPECT_TRUE(chosen.reordered);
    EXPECT_FALSE(kept.reordered);
    EXPECT_LT(chosen.container.size() + 4000, kept.container.size());
    EXPECT_EQ(kept.packed.image, BuildImage(files).image);
    for (const PackedPayload* p : {&chosen, &kept}) {
      std::vector<uint8_t> image(p->packed.image.size());
      ASSERT_EQ(UnpackPayload(p->container.data(), p->container.size(), image.data(), uint32_t(image.size())),
                image.size());
      EXPECT_TRUE(image == p->packed.image);
      ExpectEntriesNameTheirData(p->packed, files);
    }
    options.directoryOrder = false;
    EXPECT_EQ(PackPayload(files, options).container, chosen.container) << "the same input gives the same bytes";
  }

  // Nothing alike: the greedy choice keeps the directory order; whatever the payload keeps is no
  // larger than the directory order.
  std::vector<PackFile> unlike = {File("a", Noise(9000, 1)), File("b", Noise(9000, 2)), File("c", Noise(9000, 3))};
  EXPECT_EQ(SimilarityOrder(BuildImage(unlike), unlike), (std::vector<size_t>{0, 1, 2}));
  PackedPayload p = PackPayload(unlike, PackOptions());
  EXPECT_LE(p.container.size(), MakeContainer(BuildImage(unlike).image).size());
  ExpectEntriesNameTheirData(p.packed, unlike);
}

// Beyond kPairOrderLimit blocks, shared strings are looked for only between blocks up to
// kSharedStringBand apart in directory order: near-copies that close come together, and those
// further apart stay where they are.
TEST(SharedStringOrder, ManyBlocksMeetOnlyWithinTheBand) {
  std::vector<PackFile> files;
  for (size_t i = 0; i < kPairOrderLimit + 6; ++i)
    files.push_back(File(Numbered(1000 + i), Noise(3000, uint32_t(i + 1))));
  const size_t near = kSharedStringBand - 1, far = 3 * kSharedStringBand;
  files[10 + near].data = files[10].data;
  files[10 + near].data[0] ^= 1;
  files[40 + far].data = files[40].data;
  files[40 + far].data[0] ^= 1;
  std::vector<size_t> order = SharedStringOrder(BuildImage(files), files);
  ASSERT_EQ(order.size(), files.size());
  EXPECT_EQ(Distance(order, 10, 10 + near), 1u);
  EXPECT_GT(Distance(order, 40, 40 + far), 1u);
}

// Pair trials are packings of every ordered pair: beyond kPairOrderLimit blocks they are not made.
TEST(PairOrder, OnlyForImagesOfAFewBlocks) {
  std::vector<PackFile> files;
  for (size_t i = 0; i <= kPairOrderLimit; ++i) files.push_back(File(Numbered(i), std::to_string(i)));
  EXPECT_TRUE(PairOrder(BuildImage(files), files).empty());
  files.pop_back();
  EXPECT_EQ(PairOrder(BuildImage(files), files).size(), kPairOrderLimit);
}

TEST(PayloadInfoHeader, DefinesFileCountAndImageSize) {
  std::string h = PayloadInfoHeader(80, 226440);
  EXPECT_NE(h.find("enerated"), std::string::npos);
  EXPECT_NE(h.find("#include <stdint.h>\n"), std::string::npos);
  EXPECT_NE(h.find("\nenum { FileCount = 80 };\n"), std::string::npos) << h;
  EXPECT_NE(h.find("\nenum : uint32_t { PayloadImageSize = 226440 };\n"), std::string::npos) << h;
}

}  // namespace
}  // namespace kxpack
