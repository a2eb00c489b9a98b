// The uninstall record: its text round trip, what a cut or changed record and a path that leaves
// its folders give, the merge of a later installation and the order of removal.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "payload.h"
#include "record.h"

namespace {

const char Install[] = "C:\\Program Files\\Norvale Kestrix";
const char Menu[] = "C:\\users\\kim\\Start Menu\\Programs\\Norvale Kestrix";

UninstallRecord Made, Read;  // large: statics

void Fill(UninstallRecord* r) {
  StartRecord(r, Install, Menu);
  ASSERT_TRUE(AddRecordEntry(r, RecordFolder, RootInstall, ".", 0, 0));
  ASSERT_TRUE(AddRecordEntry(r, RecordFolder, RootInstall, "Bin", 0, 0));
  ASSERT_TRUE(AddRecordEntry(r, RecordFile, RootInstall, "Bin\\Target.cfg", 2165, 0x9A1C43E0u));
  ASSERT_TRUE(AddRecordEntry(r, RecordFolder, RootInstall, "Demomsvc\\Sample", 0, 0));
  ASSERT_TRUE(AddRecordEntry(r, RecordFolder, RootInstall, "Demomsvc", 0, 0));
  ASSERT_TRUE(AddRecordEntry(r, RecordFile, RootInstall, "Demomsvc\\Sample\\Sample.c", 4520, 0x00000001u));
  ASSERT_TRUE(AddRecordEntry(r, RecordFolder, RootMenu, ".", 0, 0));
  ASSERT_TRUE(AddRecordEntry(r, RecordFile, RootMenu, "Uninstall.lnk", 0, 0xFFFFFFFFu));
  ASSERT_TRUE(AddRecordEntry(r, RecordFolder, RootMenu, "Visual C++ (Command Line) Demos", 0, 0));
}

std::string Text(const UninstallRecord* r) {
  static char out[RecordTextSize];
  int n = FormatRecord(r, out, sizeof out);
  EXPECT_GT(n, 0);
  return n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string();
}

// Read from a heap copy of exactly the text's size, so that a read past it fails the sanitized run.
int Parse(const std::string& text) {
  std::vector<char> exact(text.begin(), text.end());
  return ParseRecord(exact.data(), exact.size(), &Read);
}

// The text with its check line made anew: a record someone wrote by hand, or forged.
std::string Sealed(const std::string& body) {
  char check[32];
  FormatText(check, sizeof check, "check %p\r\n", Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size(), 0));
  return body + check;
}

std::string Head() {
  return std::string("Norvale Kestrix uninstall record 1\r\ninstall ") + Install + "\r\nmenu " + Menu + "\r\n";
}

TEST(Record, TextIsReadableAndReadsBackAsWritten) {
  Fill(&Made);
  std::string text = Text(&Made);
  EXPECT_EQ(text.substr(0, Head().size()), Head());
  EXPECT_NE(text.find("\r\nfolder install .\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nfile install 2165 9A1C43E0 Bin\\Target.cfg\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nfile menu 0 FFFFFFFF Uninstall.lnk\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nfolder menu Visual C++ (Command Line) Demos\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 16, 6), "check ");

  ASSERT_EQ(Parse(text), RecordSound);
  EXPECT_STREQ(Read.Roots[RootInstall], Install);
  EXPECT_STREQ(Read.Roots[RootMenu], Menu);
  ASSERT_EQ(Read.Count, Made.Count);
  for (int i = 0; i < Made.Count; i++) {
    EXPECT_EQ(Read.Entries[i].Kind, Made.Entries[i].Kind) << i;
    EXPECT_EQ(Read.Entries[i].Root, Made.Entries[i].Root) << i;
    EXPECT_EQ(Read.Entries[i].Size, Made.Entries[i].Size) << i;
    EXPECT_EQ(Read.Entries[i].Crc, Made.Entries[i].Crc) << i;
    EXPECT_STREQ(Read.Entries[i].Path, Made.Entries[i].Path) << i;
  }
  // An empty record (nothing made) is sound too.
  StartRecord(&Made, Install, Menu);
  EXPECT_EQ(Parse(Text(&Made)), RecordSound);
  EXPECT_EQ(Read.Count, 0);
}

TEST(Record, EveryCutAndEveryChangedByteIsDamage) {
  Fill(&Made);
  std::string text = Text(&Made);
  for (size_t cut = 0; cut < text.size(); cut++)
    EXPECT_NE(Parse(text.substr(0, cut)), RecordSound) << "cut at " << cut;
  for (size_t at = 0; at < text.size(); at++) {
    for (unsigned char flip : {0x01, 0x20, 0x80}) {
      std::string changed = text;
      changed[at] = static_cast<char>(changed[at] ^ flip);
      EXPECT_NE(Parse(changed), RecordSound) << "byte " << at << " ^ " << int(flip);
    }
  }
  EXPECT_EQ(Parse(text + "x"), RecordDamaged);
  EXPECT_EQ(Parse(text + text), RecordDamaged);
}

// Lines that a sound checksum does not make acceptable: each path leaves its folder, or the line
// has no known form.
TEST(Record, SealedLinesThatLeaveTheFoldersOrHaveNoFormAreRefused) {
  struct Case {
    const char* line;
    int fault;
  } cases[] = {
      {"file install 1 00000000 ..\\boot.ini", RecordUnsafePath},
      {"file install 1 00000000 Bin\\..\\..\\x", RecordUnsafePath},
      {"folder install ..", RecordUnsafePath},
      {"file install 1 00000000 D:\\other\\x.c", RecordUnsafePath},
      {"file menu 1 00000000 C:\\Windows\\win.ini", RecordUnsafePath},
      {"file install 1 00000000 \\Windows\\win.ini", RecordUnsafePath},
      {"file install 1 00000000 \\\\server\\share\\x", RecordUnsafePath},
      {"file install 1 00000000 Bin\\\\x", RecordUnsafePath},
      {"file install 1 00000000 Bin/../../x", RecordUnsafePath},
      {"file install 1 00000000 Bin\\x.", RecordUnsafePath},
      {"file install 1 00000000 Bin\\... \\x", RecordUnsafePath},
      {"file install 1 00000000 .", RecordUnsafePath},
      {"file install 1 00000000 a\\.\\b", RecordUnsafePath},
      {"file install 1 00000000 x*y", RecordUnsafePath},
      {"file other 1 00000000 x", RecordDamaged},
      {"link install 1 00000000 x", RecordDamaged},
      {"file install 00000000 x", RecordDamaged},
      {"file install 1 0000000g x", RecordDamaged},
      {"file install 4294967296 00000000 x", RecordDamaged},
      {"file install 1 00000000 ", RecordDamaged},
      {"folder install", RecordDamaged},
      {"", RecordDamaged},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parse(Sealed(Head() + c.line + "\r\n")), c.fault) << c.line;
  // A path that fits only because the root is short: joined to this root it is too long.
  std::string deep(250, 'a');
  EXPECT_EQ(Parse(Sealed(Head() + "file install 1 00000000 " + deep + "\r\n")), RecordUnsafePath);
  EXPECT_EQ(Parse(Sealed(Head() + "file install 1 00000000 Bin\\Target.cfg\r\n")), RecordSound);
}

TEST(Record, RootsMustBeFullPathsOfSoundFolders) {
  struct Case {
    const char* root;
    int safe;
  } cases[] = {
      {"C:\\Program Files\\Norvale Kestrix", 1}, {"k:\\scratch\\AB12CD34\\Kit", 1},
      {"\\\\server\\share\\Kit", 1},           {"C:\\", 0},
      {"C:", 0},                               {"C:Kit", 0},
      {"Kit", 0},                              {"\\Kit", 0},
      {"\\\\server", 0},                       {"C:\\Kit\\", 0},
      {"C:\\Kit\\..\\Windows", 0},             {"C:\\Kit\\.", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeRootPath(c.root), c.safe) << c.root;
    std::string head = std::string("Norvale Kestrix uninstall record 1\r\ninstall ") + c.root + "\r\nmenu " + Menu + "\r\n";
    EXPECT_EQ(Parse(Sealed(head)), c.safe ? RecordSound : (c.root[0] ? RecordUnsafePath : RecordDamaged)) << c.root;
  }
  EXPECT_EQ(IsSafeRootPath(std::string("C:\\" + std::string(257, 'k')).c_str()), 0);
}

TEST(Record, AddUpdatesTheSameEntryAndRefusesWhatLeaves) {
  StartRecord(&Made, Install, Menu);
  EXPECT_TRUE(AddRecordEntry(&Made, RecordFile, RootInstall, "Docs\\Api.txt", 1, 2));
  EXPECT_TRUE(AddRecordEntry(&Made, RecordFile, RootInstall, "DOCS\\api.TXT", 3, 4));
  EXPECT_TRUE(AddRecordEntry(&Made, RecordFolder, RootInstall, "Docs", 0, 0));
  EXPECT_TRUE(AddRecordEntry(&Made, RecordFolder, RootInstall, "docs", 0, 0));
  ASSERT_EQ(Made.Count, 2);
  EXPECT_EQ(Made.Entries[0].Size, 3u);
  EXPECT_EQ(Made.Entries[0].Crc, 4u);
  EXPECT_STREQ(Made.Entries[0].Path, "Docs\\Api.txt");
  EXPECT_FALSE(AddRecordEntry(&Made, RecordFile, RootInstall, "..\\x", 1, 1));
  EXPECT_FALSE(AddRecordEntry(&Made, RecordFile, RootInstall, ".", 1, 1));
  EXPECT_FALSE(AddRecordEntry(&Made, RecordFile, 2, "x", 1, 1));
  EXPECT_EQ(Made.Count, 2);
  for (int i = Made.Count; i < MaxRecordEntries; i++) {
    char name[32];
    FormatText(name, sizeof name, "f%i", i);
    ASSERT_TRUE(AddRecordEntry(&Made, RecordFile, RootMenu, name, 0, 0));
  }
  EXPECT_FALSE(AddRecordEntry(&Made, RecordFile, RootMenu, "one more", 0, 0));
  // A full record still formats and reads back.
  EXPECT_EQ(Parse(Text(&Made)), RecordSound);
  EXPECT_EQ(Read.Count, MaxRecordEntries);
}

TEST(Record, LocateGivesTheRootAndTheRelativePath) {
  StartRecord(&Made, "C:\\Kit", "C:\\Kit\\Menu");
  struct Case {
    const char* full;
    int root;
    const char* relative;
  } cases[] = {
      {"C:\\Kit", RootInstall, "."},        {"c:\\kit\\Bin\\x.c", RootInstall, "Bin\\x.c"},
      {"C:\\Kit\\Menu", RootMenu, "."},     {"C:\\Kit\\Menu\\a.lnk", RootMenu, "a.lnk"},
      {"C:\\Kit\\Menus\\a", RootInstall, "Menus\\a"},
      {"C:\\Kitchen\\a", -1, ""},           {"D:\\Kit\\a", -1, ""},
  };
  for (const Case& c : cases) {
    char relative[PathBufferSize] = "";
    int root = LocateInRecord(&Made, c.full, relative);
    EXPECT_EQ(root, c.root) << c.full;
    if (root >= 0) {
      EXPECT_STREQ(relative, c.relative) << c.full;
    }
  }
}

TEST(Record, MergeAddsALaterInstallationIntoTheSameFolders) {
  static UninstallRecord later;
  Fill(&Made);
  StartRecord(&later, Install, Menu);
  ASSERT_TRUE(AddRecordEntry(&later, RecordFile, RootInstall, "Bin\\Target.cfg", 2200, 0x12345678u));
  ASSERT_TRUE(AddRecordEntry(&later, RecordFolder, RootInstall, "Demobc", 0, 0));
  ASSERT_TRUE(AddRecordEntry(&later, RecordFile, RootMenu, "Borland C++ Demos\\Sample.lnk", 9, 9));
  int before = Made.Count;
  ASSERT_TRUE(MergeRecords(&Made, &later));
  EXPECT_EQ(Made.Count, before + 2);
  EXPECT_EQ(Made.Entries[2].Size, 2200u);  // the later bytes
  EXPECT_EQ(Made.Entries[2].Crc, 0x12345678u);
  EXPECT_STREQ(Made.Entries[before].Path, "Demobc");
  EXPECT_EQ(Parse(Text(&Made)), RecordSound);

  // Another Start-menu folder: the later one is recorded, the earlier one's entries go.
  Fill(&Made);
  StartRecord(&later, Install, "C:\\Other Menu");
  ASSERT_TRUE(AddRecordEntry(&later, RecordFolder, RootMenu, ".", 0, 0));
  ASSERT_TRUE(MergeRecords(&Made, &later));
  EXPECT_STREQ(Made.Roots[RootMenu], "C:\\Other Menu");
  int menuEntries = 0;
  for (int i = 0; i < Made.Count; i++) menuEntries += Made.Entries[i].Root == RootMenu;
  EXPECT_EQ(menuEntries, 1);

  // Another installation folder: no merge, the record unchanged.
  Fill(&Made);
  StartRecord(&later, "C:\\Elsewhere", Menu);
  EXPECT_FALSE(MergeRecords(&Made, &later));
  EXPECT_STREQ(Made.Roots[RootInstall], Install);
  EXPECT_EQ(Made.Count, 9);
}

TEST(Record, RemovalTakesFilesFirstThenTheDeepestFolders) {
  Fill(&Made);
  int order[MaxRecordEntries];
  RemovalOrder(&Made, order);
  std::string names;
  for (int i = 0; i < Made.Count; i++) {
    char full[PathBufferSize];
    ASSERT_TRUE(JoinRecordPath(&Made, &Made.Entries[order[i]], full));
    names += std::string(full) + "\n";
  }
  EXPECT_EQ(names,
            std::string(Install) + "\\Bin\\Target.cfg\n" + Install + "\\Demomsvc\\Sample\\Sample.c\n" + Menu +
                "\\Uninstall.lnk\n" + Menu + "\\Visual C++ (Command Line) Demos\n" + Menu + "\n" + Install +
                "\\Demomsvc\\Sample\n" + Install + "\\Bin\n" + Install + "\\Demomsvc\n" + Install + "\n");
}

}  // namespace
