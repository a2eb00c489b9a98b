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

}  // namespace
