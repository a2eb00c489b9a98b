#include <gtest/gtest.h>

#include <string>

#include "startmenu.h"

namespace {

struct PlanCase {
  std::string path;
  int result;
  // Null marks the longest-name row, whose expected name the loop in IdeShortcut.Entries builds
  // itself.
  const char* link;
  const char* workingSubdir;
  std::string arguments;
};

// Compares just what the result code promises: nothing more for SkipEntry, the link name alone for
// EntryTooLong, and all three texts for MakeEntry. The link and other texts in a SkipEntry row are
// therefore never looked at.
void Check(const PlanCase& c, int result, const ExampleShortcut& plan) {
  EXPECT_EQ(result, c.result) << c.path;
  if (c.result == SkipEntry) return;
  EXPECT_STREQ(plan.LinkName, c.link) << c.path;
  if (c.result == MakeEntry) {
    EXPECT_STREQ(plan.WorkingSubdir, c.workingSubdir) << c.path;
    EXPECT_EQ(std::string(plan.Arguments), c.arguments) << c.path;
  }
}

const char Ide[] = "C:\\Program Files\\DevStudio\\SharedIDE\\bin\\MSDEV.EXE";

TEST(IdeShortcut, Entries) {
  const std::string q = std::string("\"") + Ide + "\" ";
  const PlanCase cases[] = {
      {"Demomsdev\\Second\\Second.dsw", MakeEntry, "Second.lnk", "Demomsdev\\Second", q + "\"Second.dsw\""},
      {"Demomsdev\\Sample\\Sample.dsw", MakeEntry, "Sample.lnk", "Demomsdev\\Sample", q + "\"Sample.dsw\""},
      {"Demomsvc\\Other\\Other.dsw", MakeEntry, "Other.lnk", "Demomsvc\\Other", q + "\"Other.dsw\""},  // no set prefix tested
      {"Top.dsw", MakeEntry, "Top.lnk", "", q + "\"Top.dsw\""},  // no directory part: works in InstallDir
      {"Demomsdev\\X\\.dsw", MakeEntry, ".lnk", "Demomsdev\\X", q + "\".dsw\""},
      {"Demomsdev\\Old\\Old.dsw.bak", MakeEntry, "Old.dsw.lnk", "Demomsdev\\Old", q + "\"Old.dsw.bak\""},
      {"Demomsdev\\A.dsw\\abc", SkipEntry, "", "", ""},  // name part shorter than four characters
      {"Demomsdev\\A.dsw\\", SkipEntry, "", "", ""},
      {"Demomsdev\\Sample\\Sample.dsp", SkipEntry, "", "", ""},
      {"Demomsdev\\Sample\\Sample.DSW", SkipEntry, "", "", ""},  // case-sensitive
      {"Demomsdev\\Long\\" + std::string(255, 'n') + ".dsw", MakeEntry, nullptr, nullptr, ""},
      {"Demomsdev\\Long\\" + std::string(256, 'n') + ".dsw", EntryTooLong, "", "", ""},
      {std::string(260, 'd') + "\\Deep.dsw", EntryTooLong, "Deep.lnk", "", ""},
  };
  // Reuse matters for the 256-letter row: the row before it leaves a 259-character name here, so
  // the expected empty LinkName shows that the planner clears it.
  ExampleShortcut plan;
  for (const PlanCase& c : cases) {
    int result = PlanIdeShortcut(c.path.c_str(), Ide, &plan);
    // 255 letters and ".lnk" make 259 characters, which with the NUL fill the name buffer; one
    // letter more is the EntryTooLong row that follows.
    if (!c.link) {  // the longest name that fits
      EXPECT_EQ(result, MakeEntry);
      EXPECT_EQ(std::string(plan.LinkName), std::string(255, 'n') + ".lnk");  // 259 characters
      continue;
    }
    Check(c, result, plan);
  }
}

TEST(IdeShortcut, ArgumentsUpTo520) {
  std::string ide(259, 'i');
  ExampleShortcut plan;
  // With 250 of these letters the file name has 254 characters and the arguments 2 + 259 + 1 + 2 +
  // 254 = 518, which still fit. All 254 letters give a link name of 258 characters, which fits its
  // own buffer, so only the arguments can be what fails.
  std::string name(254, 'w');
  // "ide" "name.dsw": 2 + 259 + 1 + 2 + 258 = 522 characters do not fit 519.
  EXPECT_EQ(PlanIdeShortcut(("D\\" + name.substr(0, 250) + ".dsw").c_str(), ide.c_str(), &plan), MakeEntry);
  EXPECT_EQ(PlanIdeShortcut(("D\\" + name + ".dsw").c_str(), ide.c_str(), &plan), EntryTooLong);
  EXPECT_EQ(std::string(plan.LinkName), name + ".lnk");  // the name fit; the arguments did not
}

TEST(CommandLineShortcut, Entries) {
  // The prefix passed below ends in a backslash, which is what keeps the folder "Demomsvcx" out of
  // the set "Demomsvc".
  const PlanCase normal[] = {
      {"Demomsvc\\Sample\\Makefile", MakeEntry, "Sample.lnk", "Demomsvc\\Sample", "/k \"C:\\K\\VarsVC.bat\""},
      {"Demomsvc\\Serial\\Makefile", MakeEntry, "Serial.lnk", "Demomsvc\\Serial", "/k \"C:\\K\\VarsVC.bat\""},
      {"Demomsvc\\Makefile", MakeEntry, "Demomsvc.lnk", "Demomsvc", "/k \"C:\\K\\VarsVC.bat\""},  // the set's own folder
      {"Demomsvc\\A\\B\\Makefile", MakeEntry, "B.lnk", "Demomsvc\\A\\B", "/k \"C:\\K\\VarsVC.bat\""},
      {"Demomsvc\\Sample\\Makefile.old", MakeEntry, "Sample.lnk", "Demomsvc\\Sample", "/k \"C:\\K\\VarsVC.bat\""},
      {"Demomsdev\\Sample\\Makefile", SkipEntry, "", "", ""},  // "Demomsvc\" is no part of "Demomsdev\"
      {"Demobc\\Sample\\Makefile", SkipEntry, "", "", ""},
      {"Demomsvc\\Sample\\Sample.c", SkipEntry, "", "", ""},
      {"Demomsvc\\Sample\\makefile", SkipEntry, "", "", ""},  // case-sensitive
      {"Demomsvcx\\Sample\\Makefile", SkipEntry, "", "", ""},
      {"Demomsvc\\\\Makefile", SkipEntry, "", "", ""},  // an empty folder name names nothing
  };
  ExampleShortcut plan;
  for (const PlanCase& c : normal)
    Check(c, PlanCommandLineShortcut(c.path.c_str(), "Demomsvc\\", "VarsVC.bat", "C:\\K", "", 0, &plan), plan);

  // Legacy mode changes two things at once here: the extension becomes ".pif", and the switch
  // prefix, with its own trailing space, stands before "/k".
  const PlanCase legacy[] = {
      {"Demowat\\Sample\\Makefile", MakeEntry, "Sample.pif", "Demowat\\Sample", "/E:4096 /k \"C:\\PROG~FBU\\VarsWAT.bat\""},
  };
  for (const PlanCase& c : legacy)
    Check(c, PlanCommandLineShortcut(c.path.c_str(), "Demowat\\", "VarsWAT.bat", "C:\\PROG~FBU", "/E:4096 ", 1, &plan),
          plan);
}

TEST(CommandLineShortcut, FolderWhoseQuotesCmdWouldDrop) {
  const struct {
    const char* base;
    int legacy;
    const char* arguments;
  } cases[] = {
      {"C:\\R&D", 0, "/k \"\"C:\\R&D\\VarsVC.bat\"\""},
      {"C:\\A(1)^B", 0, "/k \"\"C:\\A(1)^B\\VarsVC.bat\"\""},
      {"C:\\a^b", 0, "/k \"\"C:\\a^b\\VarsVC.bat\"\""},
      {"C:\\Tools (x86)\\K", 0, "/k \"\"C:\\Tools (x86)\\K\\VarsVC.bat\"\""},
      {"C:\\me@home", 0, "/k \"\"C:\\me@home\\VarsVC.bat\"\""},
      {"C:\\Program Files\\K", 0, "/k \"C:\\Program Files\\K\\VarsVC.bat\""},  // cmd keeps these quotes
      {"C:\\100%", 0, "/k \"C:\\100%\\VarsVC.bat\""},
      {"C:\\R&D", 1, "/E:4096 /k \"C:\\R&D\\VarsVC.bat\""},
  };
  ExampleShortcut plan;
  for (const auto& c : cases) {
    EXPECT_EQ(PlanCommandLineShortcut("Demomsvc\\S\\Makefile", "Demomsvc\\", "VarsVC.bat", c.base,
                                      c.legacy ? "/E:4096 " : "", c.legacy, &plan),
              MakeEntry);
    EXPECT_STREQ(plan.Arguments, c.arguments) << c.base;
  }
}

TEST(CommandLineShortcut, ArgumentsUpTo260) {
  // /E:4096 /k "base\VarsVC.bat": 8 + 4 + base + 12 characters, at most 259.
  ExampleShortcut plan;
  // 8 + 4 + 235 + 12 = 259 characters, the most that leave room for the NUL in 260.
  std::string base(235, 'b');
  EXPECT_EQ(PlanCommandLineShortcut("Demomsvc\\S\\Makefile", "Demomsvc\\", "VarsVC.bat", base.c_str(), "/E:4096 ", 1,
                                    &plan),
            MakeEntry);
  EXPECT_EQ(strlen(plan.Arguments), 259u);
  // A base of 236 letters makes 260 characters, one too many once the NUL is counted.
  base += 'b';
  EXPECT_EQ(PlanCommandLineShortcut("Demomsvc\\S\\Makefile", "Demomsvc\\", "VarsVC.bat", base.c_str(), "/E:4096 ", 1,
                                    &plan),
            EntryTooLong);
  EXPECT_STREQ(plan.LinkName, "S.pif");
}

}  // namespace
