// The reader's walk over images that the builder made: each check of the directory walk, and the
// walk behind the decoder on a second thread.
#include "payload_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image_build.h"

namespace kxpack {
namespace {

PackedImage SmallImage() {
  std::vector<PackFile> files(3);
  const char* paths[] = {"a\\one.txt", "a\\two.txt", "b.txt"};
  const char* data[] = {"same", "same", "other"};
  for (int i = 0; i < 3; ++i) {
    files[i].archivePath = paths[i];
    files[i].data.assign(data[i], data[i] + std::strlen(data[i]));
  }
  return BuildImage(files);
}

void PutU32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Stores the right directory CRC again after a change, so that a later check gets its turn.
void FixDirectoryCrc(std::vector<uint8_t>& image) {
  uint32_t cursor = DirectoryStart;
  ArchiveEntry e;
  for (int i = 0; i < 3; ++i) TakeArchiveEntry(image.data(), static_cast<uint32_t>(image.size()), &cursor, &e);
  uint16_t crc = PayloadCrc16(image.data() + DirectoryStart, cursor - DirectoryStart, 0);
  image[9] = static_cast<uint8_t>(crc);
  image[10] = static_cast<uint8_t>(crc >> 8);
}

std::string Problems(const DirectoryWalk& walk) {
  std::string all;
  for (const std::string& p : walk.problems) all += p + "\n";
  return all;
}

TEST(WalkDirectory, CountsEntriesAndSharedBlocks) {
  PackedImage p = SmallImage();
  DirectoryWalk walk = WalkDirectory(p.image.data(), static_cast<uint32_t>(p.image.size()));
  EXPECT_TRUE(walk.problems.empty()) << Problems(walk);
  EXPECT_TRUE(walk.countFromHeader);
  ASSERT_EQ(walk.entries.size(), 3u);
  EXPECT_EQ(walk.blockCount, 2u);
  EXPECT_EQ(walk.entries[0].sharesWith, -1);
  EXPECT_EQ(walk.entries[1].sharesWith, 0);
  EXPECT_EQ(walk.entries[2].sharesWith, -1);
}

// Each kind of damage, made by hand in a good image, and the word its report must carry.
TEST(WalkDirectory, ReportsDamage) {
  const PackedImage good = SmallImage();
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
    const char* report;
    size_t entries;
  };
  // The second entry ("a\two.txt") starts behind the first: 13 + 11 + strlen("a\one.txt").
  const Case cases[] = {
      {"data offset past the end", [](std::vector<uint8_t>& im) { PutU32(im, 13 + 11 + 9, 0xFFFFFF00u); },
       "a\\two.txt: data at offset", 3},
      {"data size past the end", [](std::vector<uint8_t>& im) { PutU32(im, 13 + 11 + 9 + 4, 1000); }, "outside the image", 3},
      {"a flipped data byte", [](std::vector<uint8_t>& im) { im.back() ^= 1; }, "b.txt: CRC check failed", 3},
      {"count beyond the directory", [](std::vector<uint8_t>& im) { im[7] = 200; }, "breaks off", 3},
      {"count short of the directory", [](std::vector<uint8_t>& im) { im[7] = 2; }, "directory CRC check failed", 2},
      {"unknown format version", [](std::vector<uint8_t>& im) { im[6] = 7; }, "version 7", 3},
      {"a flipped path byte", [](std::vector<uint8_t>& im) { im[13 + 10] ^= 0x20; }, "directory CRC check failed", 3},
      {"a path Windows cannot hold", [](std::vector<uint8_t>& im) { im[13 + 10] = '*'; }, "*", 3},
      {"two paths equal but for case",
       [](std::vector<uint8_t>& im) {
         im[33 + 12] = 'O', im[33 + 13] = 'N', im[33 + 14] = 'E';  // a\two.txt becomes a\ONE.txt
         FixDirectoryCrc(im);
       },
       "a\\ONE.txt: names the same file as a\\one.txt", 3},
      {"image longer than its blocks", [](std::vector<uint8_t>& im) { im.push_back(0); }, "back to back", 3},
      {"a block that no entry names",  // b.txt made a copy of the first entry, CRC and all
       [](std::vector<uint8_t>& im) {
         std::memcpy(&im[53], &im[13], 10);
         FixDirectoryCrc(im);
       },
       "back to back", 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good.image;
    c.damage(image);
    DirectoryWalk walk = WalkDirectory(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_NE(Problems(walk).find(c.report), std::string::npos) << c.name << ":\n" << Problems(walk);
    EXPECT_EQ(walk.entries.size(), c.entries) << c.name;
  }
}

TEST(WalkDirectory, ForeignHeaderIsAProblemAndTheCountIsTakenFromWhereTheDataBegins) {
  PackedImage p = SmallImage();
  std::memset(p.image.data(), 'x', 13);
  DirectoryWalk walk = WalkDirectory(p.image.data(), static_cast<uint32_t>(p.image.size()));
  EXPECT_FALSE(walk.countFromHeader);
  EXPECT_EQ(walk.entries.size(), 3u);
  ASSERT_EQ(walk.problems.size(), 1u) << Problems(walk);
  EXPECT_NE(walk.problems[0].find("not a kxpack header"), std::string::npos);
}

// A report names an entry by its path when kxpack could have written that path (printable ASCII,
// up to 259 characters), else by its number and the quoted start of the path; list shows such a
// path quoted.
TEST(WalkDirectory, NamesAnEntryByItsPathOrByItsNumber) {
  const std::string start(32, 'p');
  const struct {
    std::string path, label, shown;
  } cases[] = {
      {std::string(259, 'p'), std::string(259, 'p'), std::string(259, 'p')},
      {std::string(260, 'p'), "entry 1 (path \"" + start + "...\", 260 bytes)", "\"" + start + "...\""},
      {"del\x7F.txt", "entry 1 (path \"del\\x7F.txt\", 8 bytes)", "\"del\\x7F.txt\""},
      {"tilde~.txt", "tilde~.txt", "tilde~.txt"},
  };
  for (const auto& c : cases) {
    std::vector<PackFile> files(1);
    files[0].archivePath = c.path;
    files[0].data = {'x'};
    files[0].corruptCrc = true;  // a problem whose report names the entry
    PackedImage p = BuildImage(files);
    DirectoryWalk walk = WalkDirectory(p.image.data(), static_cast<uint32_t>(p.image.size()));
    bool named = false;
    for (const std::string& problem : walk.problems) named |= problem.rfind(c.label + ": CRC check failed:", 0) == 0;
    EXPECT_TRUE(named) << c.label << "\n" << Problems(walk);
    ASSERT_EQ(walk.entries.size(), 1u);
    EXPECT_EQ(ShownEntryPath(walk.entries[0].entry.Path), c.shown);
  }
}

// UnpackAndWalk checks the CRCs of a large image on a second thread while it is decoded: the
// image and the walk, every problem and every computed CRC, must be those of UnpackContainer
// and WalkDirectory, also when the container is damaged so that the walk runs out of bytes.
TEST(UnpackAndWalk, GivesWhatUnpackAndWalkGiveOneAfterTheOther) {
  std::mt19937 random(5);
  std::vector<PackFile> files(40);
  for (size_t i = 0; i < files.size(); ++i) {
    files[i].archivePath = "set\\file" + std::to_string(i) + ".txt";
    size_t size = i == 7 ? 0 : 20000 + random() % 60000;  // about 1.6 MB in all, one file empty
    for (size_t b = 0; b < size; ++b) files[i].data.push_back(static_cast<uint8_t>('a' + random() % 4 + (b % 64 == 0) * 10));
  }
  files[12].data = files[3].data;  // a shared block
  const std::vector<uint8_t> good = MakeContainer(BuildImage(files).image);
  files[20].corruptCrc = true;
  const std::vector<uint8_t> wrongCrc = MakeContainer(BuildImage(files).image);
  ASSERT_GT(ReadLe32(good.data() + 1), 1u << 20) << "the image is to be large enough for the second thread";

  // A word-run container of as large an image: the second thread is for streams only.
  std::vector<uint8_t> wordRuns = {MethodWordRuns};
  for (uint32_t i = 0; i < 1100; ++i) {
    wordRuns.push_back(255);
    for (int b = 0; b < 4; ++b) wordRuns.push_back(static_cast<uint8_t>((0x10000u + i * 0x1234u) >> (8 * b)));
  }
  ASSERT_GT(UnpackContainer(wordRuns.data(), wordRuns.size(), "w.bin").size, 1u << 20);

  auto withSize = [&](int64_t change) {
    std::vector<uint8_t> c = good;
    uint32_t size = static_cast<uint32_t>(ReadLe32(c.data() + 1) + change);
    for (int i = 0; i < 4; ++i) c[1 + i] = static_cast<uint8_t>(size >> (8 * i));
    return c;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> container;
    const char* problem;  // what the walk reports
  } cases[] = {
      {"a sound container", good, ""},
      {"a wrong stored CRC", wrongCrc, "file20.txt: CRC check failed"},
      {"the stream cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "CRC check failed"},
      {"the stream cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 40), "not a kxpack header"},
      {"an image size 1000 short", withSize(-1000), "outside the image"},
      {"an image size ending inside the directory", withSize(-static_cast<int64_t>(ReadLe32(good.data() + 1)) + 300),
       "breaks off"},
      {"an image size 1000 long", withSize(1000), "back to back"},
      {"a word-run container", wordRuns, "not a kxpack header"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t>& container = c.container;
    UnpackedImage one = UnpackContainer(container.data(), container.size(), "p.bin");
    DirectoryWalk walk = WalkDirectory(one.bytes.get(), one.size);
    CheckedImage both = UnpackAndWalk(container.data(), container.size(), "p.bin");
    ASSERT_EQ(both.image.size, one.size) << c.name;
    EXPECT_EQ(std::memcmp(both.image.bytes.get(), one.bytes.get(), one.size), 0) << c.name;
    EXPECT_EQ(both.walk.problems, walk.problems) << c.name;
    if (*c.problem) EXPECT_NE(Problems(walk).find(c.problem), std::string::npos) << c.name << ":\n" << Problems(walk);
    else EXPECT_TRUE(walk.problems.empty()) << Problems(walk);
    ASSERT_EQ(both.walk.entries.size(), walk.entries.size()) << c.name;
    for (size_t i = 0; i < walk.entries.size(); ++i)
      EXPECT_EQ(both.walk.entries[i].computedCrc, walk.entries[i].computedCrc) << c.name << ", entry " << i;
  }
}

}  // namespace
}  // namespace kxpack
