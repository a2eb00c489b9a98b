// The directory walk over hand-made images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "payload.h"

namespace {

struct EntrySpec {
  uint32_t Offset, Size;
  uint16_t Crc;
  std::string Path;
  bool Terminated = true;
};

void Put32(std::vector<uint8_t>& image, uint32_t v) {
  for (int i = 0; i < 4; i++) image.push_back(uint8_t(v >> (8 * i)));
}

// A 13-byte header of 0xAA, the entries, then the data region.
std::vector<uint8_t> Image(const std::vector<EntrySpec>& entries, const std::string& data) {
  std::vector<uint8_t> image(ImageHeaderSize, 0xAA);
  for (const EntrySpec& e : entries) {
    Put32(image, e.Offset);
    Put32(image, e.Size);
    image.push_back(uint8_t(e.Crc));
    image.push_back(uint8_t(e.Crc >> 8));
    image.insert(image.end(), e.Path.begin(), e.Path.end());
    if (e.Terminated) image.push_back(0);
  }
  image.insert(image.end(), data.begin(), data.end());
  return image;
}

uint16_t Crc(const std::string& s) { return PayloadCrc16(reinterpret_cast<const uint8_t*>(s.data()), s.size(), 0); }

TEST(TakeArchiveEntry, WalksEntriesBackToBack) {
  // Entries of 11 + strlen bytes: 16 + 23 + 16 = 55, so the data starts at 13 + 55 = 68.
  const std::vector<EntrySpec> entries = {
      {68, 5, Crc("hello"), "a.txt"},
      {68, 5, Crc("hello"), "Demobc\\b.txt"},  // a shared block
      {73, 0, 0, "empty"},
  };
  std::vector<uint8_t> image = Image(entries, "hello");
  ASSERT_EQ(image.size(), 73u);

  uint32_t cursor = DirectoryStart;
  uint32_t expectedCursor[] = {29, 52, 68};
  for (size_t i = 0; i < entries.size(); i++) {
    ArchiveEntry entry;
    ASSERT_TRUE(TakeArchiveEntry(image.data(), uint32_t(image.size()), &cursor, &entry)) << i;
    EXPECT_EQ(cursor, expectedCursor[i]);
    EXPECT_EQ(entry.DataOffset, entries[i].Offset);
    EXPECT_EQ(entry.DataSize, entries[i].Size);
    EXPECT_EQ(entry.DataCrc, entries[i].Crc);
    EXPECT_STREQ(entry.Path, entries[i].Path.c_str());
    EXPECT_TRUE(entry.DataInImage);
    EXPECT_EQ(entry.Data, image.data() + entries[i].Offset);
    EXPECT_EQ(PayloadCrc16(entry.Data, entry.DataSize, 0), entry.DataCrc);
  }
}

TEST(TakeArchiveEntry, DataOutsideTheImageIsReturnedWithoutData) {
  struct Case {
    const char* Name;
    uint32_t Offset, Size;
  };
  // The image below is 13 + 12 + 4 = 29 bytes long.
  const Case cases[] = {
      {"ends one past the image", 26, 4},
      {"starts past the image", 30, 0},
      {"offset plus size wraps", 0xFFFFFFF0u, 0x20},
      {"size larger than the image", 0, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = Image({{c.Offset, c.Size, 0, "x"}}, "data");
    uint32_t cursor = DirectoryStart;
    ArchiveEntry entry;
    ASSERT_TRUE(TakeArchiveEntry(image.data(), uint32_t(image.size()), &cursor, &entry)) << c.Name;
    EXPECT_FALSE(entry.DataInImage) << c.Name;
    EXPECT_EQ(entry.Data, nullptr) << c.Name;
    EXPECT_STREQ(entry.Path, "x");
    EXPECT_EQ(cursor, 25u) << c.Name;  // the walk keeps its place
  }
  // The last byte and the empty block at the very end are inside.
  std::vector<uint8_t> image = Image({{28, 1, 0, "x"}, {29, 0, 0, "y"}}, "data");
  uint32_t cursor = DirectoryStart;
  ArchiveEntry entry;
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(TakeArchiveEntry(image.data(), uint32_t(image.size()), &cursor, &entry));
    EXPECT_TRUE(entry.DataInImage) << i;
  }
}

TEST(TakeArchiveEntry, AnEntryNotWhollyInsideTheImageEndsTheWalk) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Image;
    uint32_t Cursor;
  };
  std::vector<uint8_t> unterminated = Image({{0, 0, 0, "ok"}, {0, 0, 0, "no-end", false}}, "");
  std::vector<uint8_t> fieldsCut = Image({{0, 0, 0, "ok"}}, "");
  fieldsCut.insert(fieldsCut.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});  // ten bytes: no room for a NUL
  const Case cases[] = {
      {"unterminated path", unterminated, 26},
      {"fixed fields cut", fieldsCut, 26},
      {"cursor at the end", Image({}, ""), DirectoryStart},
      {"cursor past the end", Image({}, "abc"), 100},
  };
  for (const Case& c : cases) {
    // An exact copy, so a read past the end is a heap overflow under the sanitizers.
    std::vector<uint8_t> image = c.Image;
    uint32_t cursor = DirectoryStart;
    ArchiveEntry entry;
    if (c.Cursor != DirectoryStart && c.Cursor <= image.size()) {
      ASSERT_TRUE(TakeArchiveEntry(image.data(), uint32_t(image.size()), &cursor, &entry)) << c.Name;
      ASSERT_EQ(cursor, c.Cursor) << c.Name;
    }
    cursor = c.Cursor;
    for (int again = 0; again < 2; again++) {
      memset(&entry, 0x5A, sizeof entry);
      EXPECT_FALSE(TakeArchiveEntry(image.data(), uint32_t(image.size()), &cursor, &entry)) << c.Name;
      EXPECT_EQ(cursor, image.size()) << c.Name;
      EXPECT_EQ(entry.Path, nullptr) << c.Name;
      EXPECT_EQ(entry.Data, nullptr) << c.Name;
      EXPECT_FALSE(entry.DataInImage) << c.Name;
    }
  }
}

// CheckPayload over a sound image of three entries and damaged copies of it. Every image is an
// exactly-sized copy, so a read past its end fails under the sanitizers.
const std::vector<EntrySpec> SoundEntries = {
    {68, 5, Crc("hello"), "a.txt"},         // the cursor stands at 29 behind it
    {68, 5, Crc("hello"), "Demobc\\b.txt"},  // 52
    {73, 0, 0, "empty"},                     // 68: the data region begins
};

PayloadFinding Check(uint8_t method, const std::vector<uint8_t>& image, uint32_t fileCount = 3) {
  std::vector<uint8_t> container = {method};
  return CheckPayload(container.data(), container.size(), image.data(), uint32_t(image.size()), fileCount);
}

TEST(CheckPayload, MethodsOtherThanZeroAndOneAreUnknown) {
  std::vector<uint8_t> image = Image(SoundEntries, "hello");
  for (int method = 0; method <= 255; method++) {
    PayloadFinding finding = Check(uint8_t(method), image);
    if (method <= MethodWordRuns) {
      EXPECT_EQ(finding.Fault, PayloadSound) << method;
    } else {
      EXPECT_EQ(finding.Fault, PayloadUnknownMethod) << method;
      EXPECT_EQ(finding.Method, uint32_t(method));
    }
  }
  // An empty container unpacks to nothing: its image ends before the first entry.
  PayloadFinding empty = CheckPayload(nullptr, 0, nullptr, 0, 3);
  EXPECT_EQ(empty.Fault, PayloadDirectoryCut);
  EXPECT_EQ(empty.EntryNumber, 1u);
}

TEST(CheckPayload, AnImageCutAnywhereIsFound) {
  // Cut inside the directory: the entry it cuts; cut inside the data region: the first entry whose
  // block no longer fits ("a.txt"; "empty" at 73 is outside as well but comes later).
  std::vector<uint8_t> sound = Image(SoundEntries, "hello");
  ASSERT_EQ(sound.size(), 73u);
  const uint32_t entryEnds[] = {29, 52, 68};
  for (uint32_t length = 0; length <= sound.size(); length++) {
    std::vector<uint8_t> image(sound.begin(), sound.begin() + length);
    PayloadFinding finding = Check(MethodLzh, image);
    uint32_t cut = 0;
    while (cut < 3 && length >= entryEnds[cut]) cut++;
    if (cut < 3) {
      EXPECT_EQ(finding.Fault, PayloadDirectoryCut) << length;
      EXPECT_EQ(finding.EntryNumber, cut + 1) << length;
      EXPECT_EQ(finding.Path, nullptr) << length;
    } else if (length < sound.size()) {
      EXPECT_EQ(finding.Fault, PayloadDataOutside) << length;
      EXPECT_EQ(finding.EntryNumber, 1u) << length;
      EXPECT_STREQ(finding.Path, "a.txt") << length;
    } else {
      EXPECT_EQ(finding.Fault, PayloadSound);
    }
  }
}

TEST(CheckPayload, DamagedDirectories) {
  struct Case {
    const char* Name;
    std::vector<EntrySpec> Entries;
    uint32_t FileCount;
    int Fault;
    uint32_t EntryNumber;
    const char* Path;
  };
  auto with = [](int index, uint32_t offset, uint32_t size) {
    std::vector<EntrySpec> entries = SoundEntries;
    entries[index].Offset = offset;
    entries[index].Size = size;
    return entries;
  };
  std::vector<EntrySpec> unterminated = SoundEntries;
  unterminated[2].Terminated = false;  // the image ends in the path: "emptyhello"
  std::vector<EntrySpec> twoOutside = with(1, 0xFFFFFF00u, 16);
  twoOutside[2].Offset = 200;
  const Case cases[] = {
      {"sound", SoundEntries, 3, PayloadSound, 0, nullptr},
      {"fewer entries walked than the image holds", SoundEntries, 2, PayloadSound, 0, nullptr},
      {"more entries walked than the image holds", SoundEntries, 4, PayloadDirectoryCut, 4, nullptr},
      {"last path runs to the image's end", unterminated, 3, PayloadDirectoryCut, 3, nullptr},
      {"data far beyond the image", with(1, 0xFFFFFF00u, 16), 3, PayloadDataOutside, 2, "Demobc\\b.txt"},
      {"offset plus size wraps", with(2, 0xFFFFFFF0u, 0x20), 3, PayloadDataOutside, 3, "empty"},
      {"size larger than the image", with(0, 0, 0xFFFFFFFFu), 3, PayloadDataOutside, 1, "a.txt"},
      {"last byte one past the end", with(0, 69, 5), 3, PayloadDataOutside, 1, "a.txt"},
      {"empty block one past the end", with(2, 74, 0), 3, PayloadDataOutside, 3, "empty"},
      {"the first of two entries outside is named", twoOutside, 3, PayloadDataOutside, 2, "Demobc\\b.txt"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = Image(c.Entries, "hello");
    PayloadFinding finding = Check(MethodWordRuns, image, c.FileCount);
    EXPECT_EQ(finding.Fault, c.Fault) << c.Name;
    EXPECT_EQ(finding.EntryNumber, c.EntryNumber) << c.Name;
    if (c.Path) {
      EXPECT_STREQ(finding.Path, c.Path) << c.Name;
    } else {
      EXPECT_EQ(finding.Path, nullptr) << c.Name;
    }
  }
}

}  // namespace
