// The name rules of the payload builder and its walk over a source folder.
#include "tree_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io.h"
#include "kxpack_test_support.h"

namespace kxpack {
namespace {

// Each name sits just outside a rule: COM10 has five characters and LPT0 lacks a digit from 1 to
// 9, so neither is a device name, and the part of nul-x.txt before its first dot is "nul-x", not
// "nul".
TEST(WindowsNameRules, AcceptsNamesWindowsCanHold) {
  for (const char* name : {"a", "Readme.txt", "a.b.c", ".profile", "x y.txt", "CONFIG.SYS", "COM10", "LPT0",
                           "con_", "nul-x.txt", "auxiliary", "COM1x", "#~$!@%&()[]{}+,;=^'`"}) {
    EXPECT_EQ(WindowsNameProblem(name), "") << name;
  }
}

TEST(WindowsNameRules, RefusesWhatWindowsCannotHoldAndSaysWhy) {
  struct Case {
    // A std::string, so that names with control or non-ASCII bytes go in as they are and a failed
    // case can print them.
    std::string name;
    const char* reason;  // a word the message must contain
  };
  // The device names vary letter case, extension and blanks: "nul.tar.gz" is cut at its first dot,
  // and "con .txt" loses the blank before the dot, so both reduce to a bare device name.
  const Case cases[] = {
      {"", "empty"},          {".", "leave"},          {"..", "leave"},
      {"a<b", "<"},           {"a>b", ">"},            {"a:b", ":"},
      {"a\"b", "\""},         {"a|b", "|"},            {"a?b", "?"},
      {"a*b", "*"},           {"a\\b", "\\"},          {"a/b", "/"},
      {"tab\tx", "control"},  {"\x01", "control"},     {"del\x7F", "control"},
      {"caf\xC3\xA9", "ASCII"}, {"dot.", "dot"},       {"blank ", "blank"},
      {"CON", "reserved"},    {"con", "reserved"},     {"Con.txt", "reserved"},
      {"nul.tar.gz", "reserved"}, {"PRN", "reserved"}, {"aux.c", "reserved"},
      {"COM1", "reserved"},   {"com9.log", "reserved"}, {"LPT1", "reserved"},
      {"lPt9.x", "reserved"}, {"con .txt", "reserved"},
  };
  for (const Case& c : cases) {
    std::string why = WindowsNameProblem(c.name);
    EXPECT_NE(why.find(c.reason), std::string::npos) << "name \"" << c.name << "\" gave \"" << why << "\"";
  }
}

TEST(ArchivePathRules, LengthLimitAndShape) {
  std::string longest = std::string(255, 'a') + "\\bcd";  // 259 characters
  EXPECT_EQ(ArchivePathProblem(longest), "");
  // One character more would leave no room for the NUL in a 260-character buffer.
  EXPECT_NE(ArchivePathProblem(longest + "e"), "");  // 260
  EXPECT_EQ(ArchivePathProblem("Bin\\Tool.exe"), "");
  // "a\" fails because the text after its last backslash is an empty name, just as between the two
  // backslashes of "a\\b". The later entries show that the name rules reach a folder in the middle
  // as well as the last name.
  for (const char* bad : {"", "\\abs", "/abs", "a\\\\b", "a\\", "a\\..\\b", "a\\.\\b", "a\\CON\\b", "a\\b."}) {
    EXPECT_NE(ArchivePathProblem(bad), "") << bad;
  }
}

TEST(FoldCase, FoldsAsciiLettersOnly) {
  // '@' and '[' are the neighbours of A-Z, '`' and '{' those of a-z, so a range that is off by one
  // at either end shows up here. The byte 0xC4 must come through unchanged.
  EXPECT_EQ(FoldCase("AbZ@[`{\xC4"), "abz@[`{\xC4");
}

class ScanTreeTest : public ::testing::Test {
 protected:
  // Must stay declared before root, whose initializer uses it.
  kxtest::TempDir tmp;
  // Only a path so far: the tests create what lies there, and the last one puts a plain file in
  // its place.
  std::string root = tmp / "tree";
};

// Sorted by the bytes of the whole backslash path: "alpha.txt" comes before the folder "alpha"
// ('.' < '\'), which a folder-first depth-first walk would get the other way round.
TEST_F(ScanTreeTest, ListsFilesInByteOrderOfBackslashPaths) {
  // Each file holds its own relative path as content, which gives it a known size: 9 bytes for
  // "alpha.txt".
  for (const char* f : {"alpha/z.txt", "alpha.txt", "Zeta.txt", "alpha/A.txt", "_u.txt", "Beta/c.txt", "alpha/sub/x"})
    kxtest::WriteFile(root + "/" + f, f);
  TreeScan scan = ScanTree(root);
  ASSERT_TRUE(scan.problems.empty());
  std::vector<std::string> order;
  for (const TreeFile& f : scan.files) order.push_back(f.archivePath);
  // Upper-case letters sort before '_' and '_' before lower-case ones, hence Zeta.txt, _u.txt,
  // alpha.txt.
  EXPECT_EQ(order, (std::vector<std::string>{"Beta\\c.txt", "Zeta.txt", "_u.txt", "alpha.txt", "alpha\\A.txt",
                                             "alpha\\sub\\x", "alpha\\z.txt"}));
  EXPECT_EQ(scan.files[3].diskPath, root + "/alpha.txt");
  EXPECT_EQ(scan.files[3].size, 9u);
}

TEST_F(ScanTreeTest, ReportsEveryProblemByItsDiskPathAndDoesNotEnterProblemFolders) {
  kxtest::WriteFile(root + "/ok.txt", "x");
  // These two names can only exist side by side on a case-sensitive file system. README is visited
  // first, since 'E' sorts before 'e', so Readme is the one reported and its message names README.
  kxtest::WriteFile(root + "/README", "1");
  kxtest::WriteFile(root + "/Readme", "2");
  kxtest::WriteFile(root + "/bad?dir/inner.txt", "x");
  kxtest::WriteFile(root + "/sub/nul.txt", "x");
  kxtest::WriteFile(root + "/sub/ok.txt", "x");
  // The target is a valid file in the same tree, so only the link itself can be the reason for the
  // report.
  ASSERT_EQ(::symlink("ok.txt", (root + "/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
  // Two nested folders without files must give a single entry, the outer one.
  kxtest::MakeDirs(root + "/empty/deeper");
  TreeScan scan = ScanTree(root);

  std::map<std::string, std::string> problems;
  for (const TreeProblem& p : scan.problems) problems[p.diskPath] = p.message;
  // Checked before the lookups below, because operator[] adds an entry for a path that was not
  // reported. Such a lookup then finds an empty message and fails its own check.
  EXPECT_EQ(problems.size(), 5u);
  EXPECT_NE(problems[root + "/Readme"].find(root + "/README"), std::string::npos);
  EXPECT_NE(problems[root + "/bad?dir"].find("?"), std::string::npos);
  EXPECT_NE(problems[root + "/sub/nul.txt"].find("reserved"), std::string::npos);
  EXPECT_NE(problems[root + "/link"].find("symbolic link"), std::string::npos);
  EXPECT_NE(problems[root + "/pipe"].find("not a regular file"), std::string::npos);
  // inner.txt is absent, which shows that the refused folder was not entered.
  ASSERT_EQ(scan.files.size(), 3u);  // README, ok.txt and sub/ok.txt
  EXPECT_EQ(scan.emptyFolders, std::vector<std::string>{root + "/empty"});
}

TEST_F(ScanTreeTest, RootMustBeAFolder) {
  kxtest::WriteFile(root, "a file");
  EXPECT_THROW(ScanTree(root), Failure);
  EXPECT_THROW(ScanTree(tmp / "missing"), Failure);
}

}  // namespace
}  // namespace kxpack
