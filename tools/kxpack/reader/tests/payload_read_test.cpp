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
