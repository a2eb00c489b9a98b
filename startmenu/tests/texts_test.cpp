/*
 * Checks, byte for byte, the texts that the Start-menu phase writes to disk, and the rule that
 * turns a shortcut target into a path. Expected texts are put together here by plain concatenation
 * and compared with what the builders leave in the caller's buffer, along with the returned
 * length. Tests of the batch files work on copies of the global InstallState, so no case changes
 * the state that the next one starts from. Limits are tested from both sides: the longest path
 * fields must fit whole, and a buffer that is too small must give -1.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "startmenu.h"

namespace {

// Repeats the page's wording instead of sharing the template, so a change of text has to be made
// in both places. The order is menu, install, menu, install: first the two folders in bold, then
// the two links to their parents.
std::string Page(const std::string& menu, const std::string& install) {
  return "<html>\r\n"
         "<head><title>Uninstalling Norvale Kestrix</title></head>\r\n"
         "<body>\r\n"
         "<font face=\"Verdana,Arial,sans-serif\" size=-1>\r\n"
         "<h3>Uninstalling Norvale Kestrix</h3>\r\n"
         "To remove Norvale Kestrix, choose Uninstall in its Start Menu folder: it removes what this installation "
         "made and keeps the files that you added or changed.<p>\r\n"
         "To remove it by hand: Norvale Kestrix only consists of a set of files under a\r\n"
         "single directory and a single folder in your Start menu. The installation of Norvale\r\n"
         "Kestrix did not write any files to a Windows system directory.<p>\r\n"
         "To uninstall Norvale Kestrix, simply delete directories <b>" + menu + "</b>\r\n"
         "and <b>" + install + "</b>. You will find them under the\r\n"
         "<a href=\"" + menu + "\\..\" target=\"Delete Norvale Kestrix\">Start Menu Programs Folder</a>\r\n"
         "and the\r\n"
         "<a href=\"" + install + "\\..\" target=\"Delete Norvale Kestrix\">Installation Directory</a>\r\n"
         "In each location, simply right-click folder Norvale Kestrix and select Delete.\r\n"
         "</font>\r\n"
         "</body>\r\n"
         "</html>\r\n";
}

TEST(UninstallPage, FourPathsInTheirPlaces) {
  // Static, so the page buffer takes no stack. The longest case needs 929 characters of fixed text
  // plus 4 * 259 of paths, 1965 in all, and one more byte for the terminator.
  static char out[UninstallPageSize];
  const struct {
    std::string menu, install;
  } cases[] = {
      {"C:\\M", "C:\\I"},
      {"C:\\users\\me\\Start Menu\\Programs\\Norvale Kestrix", "C:\\Program Files\\Norvale Kestrix"},
      {"%s %p %%", "100%"},  // values are put in as they stand, never read as formats
      {std::string(259, 'm'), std::string(259, 'i')},  // the longest paths still fit whole
  };
  for (const auto& c : cases) {
    int length = BuildUninstallPage(out, sizeof out, c.menu.c_str(), c.install.c_str());
    std::string expected = Page(c.menu, c.install);
    EXPECT_EQ(length, static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(out), expected);
  }
  // 937 characters of template, 8 of them the four "%s".
  EXPECT_EQ(Page("", "").size(), static_cast<size_t>(UninstallPageTemplateLength - 8));
}

TEST(UninstallPage, ShortBufferIsReportedNotOverrun) {
  char out[64 + 8];
  // The builder is told of 64 bytes only; the 8 behind them keep their '#' unless it writes past
  // the size it was given.
  memset(out, '#', sizeof out);
  EXPECT_EQ(BuildUninstallPage(out, 64, "C:\\M", "C:\\I"), -1);
  for (size_t i = 64; i < sizeof out; i++) EXPECT_EQ(out[i], '#');
}

TEST(InternetShortcut, TwoLines) {
  char out[InternetShortcutSize];
  EXPECT_EQ(BuildInternetShortcut(out, sizeof out, "http://www.example.com/"), 49);
  EXPECT_STREQ(out, "[InternetShortcut]\r\nURL=http://www.example.com/\r\n");
  // The address goes in as an argument of the format, so its percent signs come out unchanged: 24
  // characters before it, 15 of address and the final CR LF make 41.
  EXPECT_EQ(BuildInternetShortcut(out, sizeof out, "http://x/%PATH%"), 41);
  EXPECT_STREQ(out, "[InternetShortcut]\r\nURL=http://x/%PATH%\r\n");
  // The same address that gave 49 characters above cannot fit in 30 bytes.
  EXPECT_EQ(BuildInternetShortcut(out, 30, "http://www.example.com/"), -1);
  // The built-in address is written as the build set it.
  BuildInternetShortcut(out, sizeof out, WebSiteAddress);
  EXPECT_EQ(std::string(out), std::string("[InternetShortcut]\r\nURL=") + KX_WEB_SITE_URL + "\r\n");
}

// ---------------------------------------------------------------------------------------------
// The batch files: every row with every combination of its off-path flag, an empty or found
// path field and the shell mode.

struct BatchCase {
  // Index into EnvBatchTools, which also settles the flag and the path field that BatchFile sets.
  int row;
  const char* found;  // the row's path field
  const char* toolLine;  // expected when the off-path flag is set
};

// Gives the text of one batch file, the tool line followed by the environment lines, built from a
// changed copy of InstallState. A found path that is empty makes the tool line use the row's
// placeholder.
std::string BatchFile(int row, int offPath, const char* found, int legacy, const char* shortDir) {
  InstallStateRecord state = InstallState;
  const EnvBatchTool* tool = &EnvBatchTools[row];
  state.*tool->OffPath = offPath;
  strcpy(state.*tool->PathField, found);
  strcpy(state.ShortInstallDir, shortDir);
  state.LegacyShellMode = legacy;
  // The builder takes the quote from PathQuote and not from the mode, so the two have to be set
  // together, as the installer's state has them in legacy mode.
  state.PathQuote = legacy ? "\"" : "";
  char line[BatchLineSize], lines[BatchLineSize];
  int toolLength = BuildToolLine(line, sizeof line, tool, state.*tool->PathField, &state);
  int envLength = BuildEnvLines(lines, sizeof lines, &state);
  // The result counts the characters without the terminator. A -1 for a line that did not fit can
  // never equal a strlen, so it fails here as well.
  EXPECT_EQ(toolLength, static_cast<int>(strlen(line)));
  EXPECT_EQ(envLength, static_cast<int>(strlen(lines)));
  return std::string(line) + lines;
}

// The other tests pick rows by number, so a reordered table would make them check the wrong tool.
TEST(EnvBatch, TableOrderAndColumns) {
  EXPECT_EQ(EnvBatchTools[0].Set, SetVc);
  EXPECT_EQ(EnvBatchTools[1].Set, SetBorland);
  EXPECT_EQ(EnvBatchTools[2].Set, SetWatcom);
  EXPECT_STREQ(ExampleSets[EnvBatchTools[0].Set].BatchFile, "VarsVC.bat");
  EXPECT_STREQ(ExampleSets[EnvBatchTools[1].Set].BatchFile, "VarsBC.bat");
  EXPECT_STREQ(ExampleSets[EnvBatchTools[2].Set].BatchFile, "VarsWAT.bat");
}

TEST(EnvBatch, EveryRowAndFlagCombination) {
  const BatchCase cases[] = {
      {0, "", "CALL \"<Microsoft Visual C++ BIN Directory>\\VCVARS32.BAT\"\r\n"},
      {0, "C:\\VC98\\Bin\\VCVARS32.BAT", "CALL \"C:\\VC98\\Bin\\VCVARS32.BAT\"\r\n"},
      {1, "", "SET PATH=<Borland C/C++ BIN Directory>;%PATH%\r\n"},
      {1, "C:\\BC5\\BIN\\bcc32.exe", "SET PATH=C:\\BC5\\BIN;%PATH%\r\n"},
      {1, "bcc32.exe", "SET PATH=bcc32.exe;%PATH%\r\n"},  // no backslash: the value whole
      {1, "C:\\BC5\\BIN\\", "SET PATH=C:\\BC5\\BIN;%PATH%\r\n"},
      {2, "", "CALL \"<Watcom C/C++ Directory>\\ENV.BAT\"\r\n"},
      {2, "C:\\WATCOM\\ENV.BAT", "CALL \"C:\\WATCOM\\ENV.BAT\"\r\n"},
  };
  // Indexed by the legacy flag. In legacy mode the quotes go round each part of the PATH value
  // separately, not round the whole assignment.
  const char* const envLines[2] = {
      "SET BRANTOR=C:\\PROG~FBU\\NORV~2PO\r\nSET PATH=%BRANTOR%\\Bin;%PATH%\r\n",
      "SET BRANTOR=C:\\PROG~FBU\\NORV~2PO\r\nSET PATH=\"%BRANTOR%\\Bin\";\"%PATH%\"\r\n",
  };
  for (const BatchCase& c : cases) {
    for (int offPath = 0; offPath <= 1; offPath++) {
      for (int legacy = 0; legacy <= 1; legacy++) {
        // With the flag clear the tool line is empty and the file starts at SET BRANTOR. The shell
        // mode changes only the second part here, since none of the found folders holds a
        // character that calls for the quoted SET.
        std::string expected = std::string(offPath ? c.toolLine : "") + envLines[legacy];
        EXPECT_EQ(BatchFile(c.row, offPath, c.found, legacy, "C:\\PROG~FBU\\NORV~2PO"), expected)
            << "row " << c.row << " found '" << c.found << "' offPath " << offPath << " legacy " << legacy;
      }
    }
  }
}

TEST(EnvBatch, LongestFieldsFitTheirLines) {
  std::string path(259, 'p');
  // Legacy mode adds four quotes to the PATH line, which makes it the longer of the two unquoted
  // forms: 273 characters for the BRANTOR line and 35 for the PATH line, 308 together.
  std::string text = BatchFile(0, 1, path.c_str(), 1, path.c_str());
  EXPECT_EQ(text, "CALL \"" + path + "\"\r\nSET BRANTOR=" + path + "\r\nSET PATH=\"%BRANTOR%\\Bin\";\"%PATH%\"\r\n");
  // A line too long for the buffer it is given is reported, not cut.
  InstallStateRecord state = InstallState;
  strcpy(state.ShortInstallDir, path.c_str());
  char small[40 + 8];
  memset(small, '#', sizeof small);
  EXPECT_EQ(BuildEnvLines(small, 40, &state), -1);
  // Without the flag BuildToolLine returns 0 before it looks at the length. An empty path field
  // serves as well, because the placeholder alone is longer than 40 characters.
  state.VcOffPath = 1;
  EXPECT_EQ(BuildToolLine(small, 40, &EnvBatchTools[0], state.VcVarsPath, &state), -1);
  for (size_t i = 40; i < sizeof small; i++) EXPECT_EQ(small[i], '#');
}

// Folders that cmd would not take literally: outside legacy mode the SET lines take cmd's quoted
// form, with each % doubled; every other folder keeps the plain lines, and legacy mode keeps them
// always.
TEST(EnvBatch, FoldersCmdWouldNotTakeLiterally) {
  const std::string plainPath = "SET PATH=%BRANTOR%\\Bin;%PATH%\r\n";
  const std::string quotedPath = "SET \"PATH=%BRANTOR%\\Bin;%PATH%\"\r\n";
  const std::string legacyPath = "SET PATH=\"%BRANTOR%\\Bin\";\"%PATH%\"\r\n";
  const struct {
    const char* folder;
    const char* quotedValue;  // null: the plain lines
  } cases[] = {
      {"C:\\R&D", "C:\\R&D"},
      {"C:\\A(1)^B", "C:\\A(1)^B"},
      {"C:\\a^b", "C:\\a^b"},
      {"C:\\a|b", "C:\\a|b"},
      {"C:\\a<b>c", "C:\\a<b>c"},
      {"C:\\100%", "C:\\100%%"},
      {"C:\\%PATH%", "C:\\%%PATH%%"},
      {"C:\\A(1)", "C:\\A(1)"},
      {"C:\\B)", "C:\\B)"},
      {"C:\\x!y", nullptr},
      {"C:\\a;b,c=d e", nullptr},
      {"C:\\PROG~FBU\\NORV~2PO", nullptr},
      {"C:\\\xDC" "bung", nullptr},
  };
  for (const auto& c : cases) {
    std::string plain = std::string("SET BRANTOR=") + c.folder + "\r\n";
    // One special character in the folder switches both lines to the quoted form, since the PATH
    // line takes the folder in through %BRANTOR%. The opening quote stands before the name, so it
    // does not become part of the value.
    std::string expected = c.quotedValue ? std::string("SET \"BRANTOR=") + c.quotedValue + "\"\r\n" + quotedPath
                                         : plain + plainPath;
    // Row 2 with its flag clear adds no tool line, which leaves the environment lines alone to
    // compare.
    EXPECT_EQ(BatchFile(2, 0, "", 0, c.folder), expected) << c.folder;
    EXPECT_EQ(BatchFile(2, 0, "", 1, c.folder), plain + legacyPath) << c.folder;
  }
}

TEST(EnvBatch, BorlandFolderCmdWouldNotTakeLiterally) {
  // The install folder stays plain in each case, which shows that the tool line and the
  // environment lines decide on quoting separately.
  const std::string envLines = "SET BRANTOR=C:\\K\r\nSET PATH=%BRANTOR%\\Bin;%PATH%\r\n";
  const struct {
    const char* found;
    int legacy;
    const char* toolLine;
  } cases[] = {
      {"C:\\R&D\\BC5\\BIN\\bcc32.exe", 0, "SET \"PATH=C:\\R&D\\BC5\\BIN;%PATH%\"\r\n"},
      {"C:\\50%\\BIN\\bcc32.exe", 0, "SET \"PATH=C:\\50%%\\BIN;%PATH%\"\r\n"},
      {"C:\\BC5\\BIN\\a&b.exe", 0, "SET PATH=C:\\BC5\\BIN;%PATH%\r\n"},  // only the folder is written
      {"C:\\R&D\\BC5\\BIN\\bcc32.exe", 1, "SET PATH=C:\\R&D\\BC5\\BIN;%PATH%\r\n"},
      {"", 0, "SET PATH=<Borland C/C++ BIN Directory>;%PATH%\r\n"},  // the placeholder as it stands
  };
  for (const auto& c : cases) {
    std::string expected = c.toolLine + (c.legacy ? "SET BRANTOR=C:\\K\r\nSET PATH=\"%BRANTOR%\\Bin\";\"%PATH%\"\r\n"
                                                  : envLines);
    EXPECT_EQ(BatchFile(1, 1, c.found, c.legacy, "C:\\K"), expected) << c.found << " legacy " << c.legacy;
  }
  // The CALL lines hold their value in double quotes already, where cmd takes & | < > literally.
  EXPECT_EQ(BatchFile(0, 1, "C:\\R&D\\VCVARS32.BAT", 0, "C:\\K"),
            "CALL \"C:\\R&D\\VCVARS32.BAT\"\r\n" + envLines);
}

TEST(EnvBatch, LongestQuotedFolderFits) {
  // 259 characters, every one a % (the worst case of the doubling), in the buffer's size.
  std::string folder(259, '%');
  // The quoted form is used only outside legacy mode, and this copy takes that mode from
  // InstallState as it stands.
  InstallStateRecord state = InstallState;
  strcpy(state.ShortInstallDir, folder.c_str());
  char out[BatchLineSize];
  // The doubled folder is 518 characters, so the first line has 13 + 518 + 3 = 534 and the second
  // 33, 567 in all.
  std::string expected = "SET \"BRANTOR=" + std::string(518, '%') + "\"\r\nSET \"PATH=%BRANTOR%\\Bin;%PATH%\"\r\n";
  EXPECT_EQ(BuildEnvLines(out, sizeof out, &state), static_cast<int>(expected.size()));
  EXPECT_EQ(std::string(out), expected);
  state.BorlandOffPath = 1;
  strcpy(state.BorlandToolPath, (std::string(250, '%') + "\\bcc32.exe").c_str());
  EXPECT_EQ(BuildToolLine(out, sizeof out, &EnvBatchTools[1], state.BorlandToolPath, &state), 10 + 500 + 10);
  // One character short of the doubled text: reported, not cut.
  EXPECT_EQ(BuildEnvLines(out, expected.size(), &state), -1);
}

// ---------------------------------------------------------------------------------------------
// MakeShortcut's path rule.

TEST(ShortcutPaths, TargetsTakenAsGivenOrUnderInstallDir) {
  // A leading backslash, a colon as second character or "://" anywhere leaves a target as it is.
  // Near misses are listed too: "ab:" has its colon one place too late and "http:/x" lacks a
  // slash.
  const struct {
    const char* target;
    int asGiven;
  } cases[] = {
      {"Bin\\Bootdisk.exe", 0}, {"Readme.html", 0}, {"\\\\server\\share\\x", 1}, {"\\x", 1},
      {"D:\\Tools\\x.exe", 1},  {"D:", 1},           {"http://www.example.com/", 1},
      {"a://b", 1},             {"a:/b", 1},         {"", 0},  {"x", 0}, {"ab:", 0}, {"http:/x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTargetTakenAsGiven(c.target), c.asGiven) << c.target;

  char out[PathBufferSize];
  ASSERT_TRUE(JoinUnderInstallDir(out, sizeof out, "C:\\K", "Bin\\Bootdisk.exe"));
  EXPECT_STREQ(out, "C:\\K\\Bin\\Bootdisk.exe");
  ASSERT_TRUE(JoinUnderInstallDir(out, sizeof out, "C:\\K", ".."));
  EXPECT_STREQ(out, "C:\\K\\..");  // not normalised
  // An empty relative part adds no backslash, so the result is the install folder itself.
  ASSERT_TRUE(JoinUnderInstallDir(out, sizeof out, "C:\\K", ""));
  EXPECT_STREQ(out, "C:\\K");
  // 250 + 1 + 8 = 259 characters still leave room for the terminator; the ninth character of the
  // name makes 260 and the join reports failure.
  std::string dir(250, 'd');
  EXPECT_TRUE(JoinUnderInstallDir(out, sizeof out, dir.c_str(), "12345678"));  // 259 characters
  EXPECT_FALSE(JoinUnderInstallDir(out, sizeof out, dir.c_str(), "123456789"));
}

}  // namespace
