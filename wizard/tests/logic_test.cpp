/*
 * Runs the wizard's window-free decisions against tables of worked cases: default folders, example
 * sets, path tests and picture scaling. The logic asks about files through a function it is
 * handed, so the tests pass FakeExists, which looks names up in the shared set Existing instead of
 * on the disk. A test that reaches FakeExists must assign Existing first, or it sees what an
 * earlier test left. The example-set tests build a state with StateWith, let the logic change its
 * flags and read them back with FlagsOf, while the picture tests go through Scaled.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "wizard.h"

namespace {

// The files and folders that "exist" for the existence test of a case.
std::set<std::string> Existing;

// A null directory means that name is already the whole path, as CompleteDefaultLocations passes
// it. Otherwise the two are joined with one backslash, so "C:\Kit" and "VarsVC.bat" look up
// "C:\Kit\VarsVC.bat". The lookup is exact, letter case included, so the cases must spell a path
// just as the logic builds it.
int FakeExists(const char* directory, const char* name) {
  std::string path = directory ? std::string(directory) + "\\" + name : std::string(name);
  return Existing.count(path) ? 1 : 0;
}

// Spelled out here, not taken from the constants in logic.cpp, so that a change of the folder name
// there fails these tests. It is 31 characters long, which the tests of tight buffers build on.
const std::string Suffix = "\\Norvale Kestrix Evaluation Kit";
const std::string Programs = "C:\\users\\kx\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

// When Program Files is unknown, the logic takes the first three characters of the Programs folder
// as the root and tries "Program Files", then "Programme", below it; the first that exists wins,
// and with neither the root itself is used. So "D:\Menu\Programs" leads to "D:\Program Files" even
// though the same folder exists on C:.
TEST(DefaultLocations, ShellFoldersAndFallbacks) {
  struct Case {
    const char* what;
    std::string programs;      // what the shell gave for the Programs folder ("" unknown)
    std::string programFiles;  // what it gave for Program Files
    // With 1 the given folder is taken without asking whether it exists; with 0 whatever the
    // install buffer holds is overwritten.
    int programFilesKnown;
    std::set<std::string> existing;
    std::string menu, install;
  } cases[] = {
      {"both known", Programs, "C:\\Program Files", 1, {}, Programs + Suffix, "C:\\Program Files" + Suffix},
      {"Program Files known but missing on disk", Programs, "E:\\Apps", 1, {}, Programs + Suffix,
       "E:\\Apps" + Suffix},
      {"fallback Program Files", Programs, "", 0, {"C:\\Program Files", "C:\\Programme"}, Programs + Suffix,
       "C:\\Program Files" + Suffix},
      {"fallback Programme", Programs, "", 0, {"C:\\Programme"}, Programs + Suffix, "C:\\Programme" + Suffix},
      {"fallback root", Programs, "", 0, {"D:\\Program Files"}, Programs + Suffix, "C:\\" + Suffix},
      {"the drive of the Programs folder", "D:\\Menu\\Programs", "", 0, {"C:\\Program Files", "D:\\Program Files"},
       "D:\\Menu\\Programs" + Suffix, "D:\\Program Files" + Suffix},
      {"neither known", "", "", 0, {}, Suffix, Suffix},
      {"neither known, relative Programme exists", "", "", 0, {"Programme"}, Suffix, "Programme" + Suffix},
      {"Programs only known", "", "C:\\Program Files", 1, {}, Suffix, "C:\\Program Files" + Suffix},
      {"a short Programs path", "C:", "", 0, {"C:Program Files"}, "C:" + Suffix, "C:Program Files" + Suffix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Existing = c.existing;
    char menu[PathBufferSize], install[PathBufferSize];
    // Both buffers are input and output: the logic reads the shell's folders from them and appends
    // the suffix in place, so each case has to fill them anew.
    snprintf(menu, sizeof menu, "%s", c.programs.c_str());
    snprintf(install, sizeof install, "%s", c.programFiles.c_str());
    CompleteDefaultLocations(menu, install, c.programFilesKnown, FakeExists);
    // One side is a std::string, so this compares the texts; with two char arrays EXPECT_EQ would
    // compare addresses, which is why EXPECT_STREQ is used where the expected text is a literal.
    EXPECT_EQ(menu, c.menu);
    EXPECT_EQ(install, c.install);
  }
}

// The two fields are judged apart: the menu folder fills its buffer to the last character, while
// the install folder is one character longer and is emptied rather than left as a bare parent
// folder.
TEST(DefaultLocations, AFieldThatCannotTakeTheSuffixIsLeftEmpty) {
  Existing = {};
  std::string longest(PathBufferSize - 1 - Suffix.size(), 'a');  // exactly fits with the suffix
  char menu[PathBufferSize], install[PathBufferSize];
  // Skipping three characters of longest makes room for "C:\", so the path keeps the length of
  // longest; the "b" added to the other path is the one character too many.
  snprintf(menu, sizeof menu, "C:\\%s", longest.c_str() + 3);
  snprintf(install, sizeof install, "C:\\%sb", longest.c_str() + 3);
  CompleteDefaultLocations(menu, install, 1, FakeExists);
  EXPECT_EQ(strlen(menu), size_t{PathBufferSize - 1});
  EXPECT_EQ(menu, "C:\\" + longest.substr(3) + Suffix);
  EXPECT_STREQ(install, "");
}

// The size counts the terminating null. "D:\Tools" has 8 characters and the suffix 31, so the
// joined text of 39 is refused at size 39 and fits at size 40, the whole of small.
TEST(AppendProductFolder, FitsOrLeavesThePath) {
  char path[PathBufferSize] = "D:\\Tools";
  EXPECT_EQ(AppendProductFolder(path, sizeof path), 1);
  EXPECT_EQ(path, "D:\\Tools" + Suffix);
  // One character short of room: unchanged.
  char small[40] = "D:\\Tools";
  EXPECT_EQ(AppendProductFolder(small, 8 + Suffix.size()), 0);
  EXPECT_STREQ(small, "D:\\Tools");
  EXPECT_EQ(AppendProductFolder(small, 8 + Suffix.size() + 1), 1);
  EXPECT_EQ(small, "D:\\Tools" + Suffix);
}

// The five Select flags, in the order of ExampleSets.
using Flags = std::vector<int>;

// The state starts zeroed, so the tool paths are empty, which the logic reads as "tool not found",
// until a test fills them in. flags needs a value for each example set, since the loop indexes it
// without a check.
InstallStateRecord StateWith(const Flags& flags, const char* comSpec) {
  InstallStateRecord state = {};
  snprintf(state.InstallDir, sizeof state.InstallDir, "C:\\Kit");
  snprintf(state.ComSpec, sizeof state.ComSpec, "%s", comSpec);
  for (int i = 0; i < ExampleSetCount; i++) state.*ExampleSets[i].Flag = flags[i];
  return state;
}

Flags FlagsOf(const InstallStateRecord& state) {
  Flags flags;
  // The member access binds tighter than .*, so this reads set.Flag first and then applies that
  // member pointer to state.
  for (const ExampleSet& set : ExampleSets) flags.push_back(state.*set.Flag);
  return flags;
}

// Only the sets in CommandLineSets can be switched on, only with COMSPEC set, and only by a batch
// file in the install folder itself. A flag already set is never cleared here, so "chosen sets
// stay chosen" holds with no file at all.
TEST(Preselection, ChoosesCommandLineSetsWhoseBatchFileIsThere) {
  const char* cmd = "C:\\windows\\system32\\cmd.exe";
  struct Case {
    const char* what;
    Flags before;
    const char* comSpec;
    std::set<std::string> existing;
    Flags after;
  } cases[] = {
      {"VarsVC.bat there", {0, 0, 0, 0, 1}, cmd, {"C:\\Kit\\VarsVC.bat"}, {0, 1, 0, 0, 1}},
      {"all three there", {0, 0, 0, 0, 0}, cmd,
       {"C:\\Kit\\VarsVC.bat", "C:\\Kit\\VarsBC.bat", "C:\\Kit\\VarsWAT.bat"}, {0, 1, 1, 1, 0}},
      {"no COMSPEC", {0, 0, 0, 0, 1}, "", {"C:\\Kit\\VarsVC.bat", "C:\\Kit\\VarsBC.bat"}, {0, 0, 0, 0, 1}},
      {"none there", {1, 0, 0, 0, 1}, cmd, {"C:\\Other\\VarsVC.bat", "VarsBC.bat"}, {1, 0, 0, 0, 1}},
      {"chosen sets stay chosen", {1, 1, 1, 1, 1}, cmd, {}, {1, 1, 1, 1, 1}},
      {"the IDE takes no part", {0, 0, 0, 0, 0}, cmd, {"C:\\Kit\\VarsWAT.bat"}, {0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Existing = c.existing;
    InstallStateRecord state = StateWith(c.before, c.comSpec);
    PreselectByBatchFiles(&state, FakeExists);
    EXPECT_EQ(FlagsOf(state), c.after);
  }
}

// What leaving the page shows, in order: the warnings of the sets ("IDE", "VC", "Borland",
// "Watcom") and then "COMSPEC", told apart by their first distinctive words.
std::vector<std::string> Leave(InstallStateRecord* state) {
  // Stands in for the page's own steps. The warnings must be collected before ApplyComSpecRule
  // runs, because that clears flags and ExampleWarning says nothing about a set whose flag is 0:
  // without COMSPEC the Visual C++ warning would be lost.
  std::vector<std::string> shown;
  // Indexed by set number, with four entries for the sets before SetDelphi. That set has no tool
  // to look for, so its warning is null and the loop moves on before it indexes these arrays.
  const char* keys[] = {"Visual Studio IDE", "VCVARS32.BAT", "bcc32.exe", "ENV.BAT"};
  const char* names[] = {"IDE", "VC", "Borland", "Watcom"};
  for (int set = 0; set < ExampleSetCount; set++) {
    const char* warning = ExampleWarning(state, set, FakeExists);
    if (!warning) continue;
    EXPECT_LT(set, SetDelphi);
    EXPECT_NE(strstr(warning, keys[set]), nullptr) << warning;
    shown.push_back(names[set]);
  }
  const char* dropped = ApplyComSpecRule(state);
  if (dropped) {
    EXPECT_STREQ(dropped,
                 "The environment variable COMSPEC is not defined.\nThis install program cannot install any command "
                 "line demos.\nPlease set COMSPEC and reinstall.");
    shown.push_back("COMSPEC");
  }
  return shown;
}

using Shown = std::vector<std::string>;

// A tool counts as found through its path in the state or, for the command-line sets, through its
// batch file in the install folder. The COMSPEC rule looks at neither: it drops the three
// command-line sets and Delphi whenever one of them is chosen, and leaves the IDE alone.
TEST(LeavingExamples, WarningsInOrderAndTheComSpecRule) {
  const char* cmd = "C:\\windows\\system32\\cmd.exe";
  struct Case {
    const char* what;
    Flags flags;
    const char* comSpec;
    // May hold only SetIde to SetWatcom, as the values index the four fields below.
    std::vector<int> found;  // sets whose tool was found
    std::set<std::string> existing;
    Shown shown;
    Flags after;
  } cases[] = {
      {"nothing found, all chosen", {1, 1, 1, 1, 0}, cmd, {}, {}, {"IDE", "VC", "Borland", "Watcom"}, {1, 1, 1, 1, 0}},
      {"nothing chosen", {0, 0, 0, 0, 0}, cmd, {}, {}, {}, {0, 0, 0, 0, 0}},
      {"everything found", {1, 1, 1, 1, 0}, cmd, {SetIde, SetVc, SetBorland, SetWatcom}, {}, {}, {1, 1, 1, 1, 0}},
      {"batch files stand in for the tools", {1, 1, 1, 1, 0}, cmd, {},
       {"C:\\Kit\\VarsVC.bat", "C:\\Kit\\VarsBC.bat", "C:\\Kit\\VarsWAT.bat"}, {"IDE"}, {1, 1, 1, 1, 0}},
      {"a batch file elsewhere does not", {0, 1, 0, 0, 0}, cmd, {}, {"VarsVC.bat", "C:\\Other\\VarsVC.bat"}, {"VC"},
       {0, 1, 0, 0, 0}},
      {"the IDE has no batch file", {1, 0, 0, 0, 0}, cmd, {}, {"C:\\Kit\\VarsVC.bat"}, {"IDE"}, {1, 0, 0, 0, 0}},
      {"found Borland, the rest not", {0, 1, 1, 1, 0}, cmd, {SetBorland}, {}, {"VC", "Watcom"}, {0, 1, 1, 1, 0}},
      {"no COMSPEC: warnings first, then the sets are dropped", {1, 1, 0, 0, 0}, "", {}, {}, {"IDE", "VC", "COMSPEC"},
       {1, 0, 0, 0, 0}},
      {"no COMSPEC, only the IDE chosen", {1, 0, 0, 0, 0}, "", {SetIde}, {}, {}, {1, 0, 0, 0, 0}},
      {"no COMSPEC, Delphi alone is dropped", {0, 0, 0, 0, 1}, "", {}, {}, {"COMSPEC"}, {0, 0, 0, 0, 0}},
      {"no COMSPEC, found tools are dropped too", {0, 1, 1, 1, 0}, "", {SetVc, SetBorland, SetWatcom}, {},
       {"COMSPEC"}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Existing = c.existing;
    InstallStateRecord state = StateWith(c.flags, c.comSpec);
    for (int set : c.found) {
      // In the order of the set numbers, matching ToolFindings in logic.cpp; a changed order would
      // mark the wrong tool as found.
      char(InstallStateRecord::*fields[])[PathBufferSize] = {&InstallStateRecord::IdeCommand,
                                                               &InstallStateRecord::VcVarsPath,
                                                               &InstallStateRecord::BorlandToolPath,
                                                               &InstallStateRecord::WatcomEnvPath};
      // The logic tests only whether the path is empty, so one made-up path serves for each tool.
      snprintf(state.*fields[set], PathBufferSize, "C:\\Tools\\found.exe");
    }
    EXPECT_EQ(Leave(&state), c.shown);
    EXPECT_EQ(FlagsOf(state), c.after);
  }
}

// Pins the full wording, line breaks included, where Leave looks only for a key word.
TEST(LeavingExamples, WarningTexts) {
  Existing = {};
  InstallStateRecord state = StateWith({1, 1, 1, 1, 1}, "cmd");
  EXPECT_STREQ(ExampleWarning(&state, SetIde, FakeExists),
               "The install program was unable to locate the Visual Studio IDE Msdev.exe.\nThe Visual Studio examples "
               "will be installed anyway, but they may fail to compile.");
  EXPECT_STREQ(ExampleWarning(&state, SetVc, FakeExists),
               "The install program was unable to locate the Visual C++ compiler's VCVARS32.BAT file.\nThe Visual C++ "
               "examples will be installed anyway. Before you can run them, please edit\nfile VARSVC.BAT in the "
               "Norvale Kestrix installation directory to reference the\ncorrect path of Visual C++'s VCVARS32.BAT "
               "file.");
  EXPECT_STREQ(ExampleWarning(&state, SetBorland, FakeExists),
               "The install program was unable to locate the Borland C/C++ compiler bcc32.exe.\nThe Borland C++ "
               "examples will be installed anyway. Before you can run them, please\nedit file VARSBC.BAT in the "
               "Norvale Kestrix installation directory to set the\ncorrect path for the Borland C/C++ compiler "
               "bcc32.exe.");
  EXPECT_STREQ(ExampleWarning(&state, SetWatcom, FakeExists),
               "The install program was unable to locate the Watcom C/C++ compiler's ENV.BAT file.\nThe Watcom C++ "
               "examples will be installed anyway. Before you can run them, please edit\nfile VARSWAT.BAT in the "
               "Norvale Kestrix installation directory to reference the\ncorrect path of Watcom's ENV.BAT file.");
  EXPECT_EQ(ExampleWarning(&state, SetDelphi, FakeExists), nullptr);
}

// What leaving the directories page makes absolute against the start directory.
TEST(TypedFolders, RelativeOrFullyQualified) {
  // Fully qualified means a character, a colon and a separator, or two leading separators. "C:Kit"
  // depends on the drive's current folder and "\Kit" on the current drive, so both count as
  // relative; "1:\Kit" does not, since the character before the colon isn't checked.
  struct Case {
    const char* path;
    int relative;
  } cases[] = {
      {"Kestrix", 1},           {"Kit Dir\\Sub", 1},     {".", 1},
      {"..\\Kit", 1},           {"\\Kit", 1},             {"/Kit", 1},
      {"C:Kit", 1},             {"C:", 1},                {"C:..", 1},
      {"C:\\Kit", 0},           {"z:/Kit", 0},            {"C:\\", 0},           {"1:\\Kit", 0},
      {"\\\\server\\share", 0}, {"\\\\?\\C:\\Kit", 0},      {"//server/share", 0},
      {"", 0},  // an empty field stays empty
  };
  for (const Case& c : cases) EXPECT_EQ(IsRelativeFolder(c.path), c.relative) << c.path;
}

// The folder browser's answer is kept inside its root: which answers lie inside.
TEST(BrowserRoot, InsideTheFolderOnAPathBoundary) {
  // Separators at the end of the folder are dropped before comparing, so "C:\" becomes "C:" and
  // the next character of the path must be a separator or the end. That admits "C:\Tools" and
  // rejects "C:Tools", and a folder that is empty holds nothing.
  const std::string desktop = "C:\\users\\kx\\Desktop";
  struct Case {
    std::string path, folder;
    int inside;
  } cases[] = {
      {Programs, Programs, 1},
      {Programs + "\\Tools", Programs, 1},
      {Programs + "\\", Programs, 1},
      {Programs + "\\Tools", Programs + "\\", 1},
      {"c:\\USERS\\KX\\appdata\\roaming\\microsoft\\windows\\start menu\\programs\\Tools", Programs, 1},
      {"C:\\Tools", "C:\\", 1},
      {"C:\\", "C:\\", 1},
      {desktop, Programs, 0},
      {desktop, Programs + "\\", 0},
      {Programs + " Old", Programs, 0},       // a sibling whose name begins with the root's
      {Programs + "s\\Tools", Programs, 0},
      {"C:\\users\\kx\\AppData", Programs, 0},  // the root's parent
      {"D:\\Tools", "C:\\", 0},
      {"C:Tools", "C:\\", 0},
      {"C:\\Men\xDC", "C:\\Men\xFC", 0},    // only ASCII letters fold
      {"", Programs, 0},
      {Programs, "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsInsideFolder(c.path.c_str(), c.folder.c_str()), c.inside) << c.path << " in " << c.folder;
}

// The watermark's scaling by area, on pictures small enough to work out by hand. Pixels are
// 0x00RRGGBB; Pixel() builds one from its three colours.
unsigned int Pixel(unsigned int red, unsigned int green, unsigned int blue) { return red << 16 | green << 8 | blue; }

// Pictures are stored row by row without padding. The extra pixel is taken off again before
// returning, so callers compare exactly toWidth * toHeight pixels.
std::vector<unsigned int> Scaled(const std::vector<unsigned int>& source, int width, int height, int toWidth,
                                 int toHeight) {
  // One pixel more than the target, filled with garbage: every target pixel is written, none past it.
  std::vector<unsigned int> target(toWidth * toHeight + 1, 0xDEADBEEF);
  ScalePicture(source.data(), width, height, target.data(), toWidth, toHeight);
  EXPECT_EQ(target.back(), 0xDEADBEEFu) << "written past the target";
  target.pop_back();
  return target;
}

// Worked for 3 to 2 across with 0, 90, 180: the first target pixel takes weight 2 of the first
// source pixel and 1 of the second, (0 * 2 + 90 * 1) / 3 = 30, and the other gives (90 * 1 + 180 *
// 2) / 3 = 150. Halves round up: in 4 to 3 the middle sum is 255 * 2 + 255 * 0 over 4, or 127.5,
// giving 128.
TEST(ScalePicture, AreaMeansOfSmallPictures) {
  struct Case {
    const char* what;
    std::vector<unsigned int> source;
    int width, height, toWidth, toHeight;
    std::vector<unsigned int> want;
  } cases[] = {
      {"the same size: a copy, the unused byte cleared", {0xFF102030, 0x00405060}, 2, 1, 2, 1,
       {0x102030, 0x405060}},
      {"2 x 2 to one pixel: the mean of each colour, rounded", {Pixel(1, 0, 10), Pixel(0, 0, 20),
       Pixel(0, 0, 30), Pixel(0, 255, 40)}, 2, 2, 1, 1, {Pixel(0, 64, 25)}},
      {"3 to 2 across: the middle pixel shared half and half", {0, 90, 180}, 3, 1, 2, 1, {30, 150}},
      {"3 to 2 down, the same", {0, 90, 180}, 1, 3, 1, 2, {30, 150}},
      {"2 to 3 across: the middle target pixel half of each", {Pixel(0, 0, 0), Pixel(120, 60, 240)}, 2, 1, 3,
       1, {Pixel(0, 0, 0), Pixel(60, 30, 120), Pixel(120, 60, 240)}},
      {"one pixel stretched to 3 x 2", {Pixel(7, 8, 9)}, 1, 1, 3, 2, std::vector<unsigned int>(6, Pixel(7, 8, 9))},
      {"each way on its own: 4 x 1 halved across, kept down", {0, 100, 200, 250}, 4, 1, 2, 1, {50, 225}},
      {"an edge on a target boundary stays sharp", {0, 0, 255, 255, 0, 0, 255, 255}, 4, 2, 2, 1, {0, 255}},
      {"an edge between target pixels is shared", {0, 0, 255, 255}, 4, 1, 3, 1, {0, 128, 255}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Scaled(c.source, c.width, c.height, c.toWidth, c.toHeight), c.want) << c.what;
}

// The watermark's own sizes: from its 240 x 520 picture to the pixels of its place at 120, 144
// and 192 dots per inch and beyond 200 %. A plain colour stays that colour, and the picture's
// mean colour stays within the rounding of one step.
TEST(ScalePicture, WatermarkSizesKeepColourAndMean) {
  // The weights of a target pixel add up to 240 * 520 = 124800, and times 255 that is about 32
  // million, well inside an unsigned int.
  const int width = 240, height = 520;
  std::vector<unsigned int> plain(width * height, Pixel(0x12, 0x34, 0x56)), noisy(width * height);
  unsigned int seed = 12345;
  for (unsigned int& pixel : noisy) {
    // The fixed seed and the wrapping unsigned arithmetic give the same noise on each run, so a
    // failure can be repeated.
    seed = seed * 1103515245 + 12345;
    pixel = seed >> 8 & 0xFFFFFF;
  }
  // Averages one colour, c = 0 for blue, 1 for green and 2 for red. The shift binds tighter than
  // the mask, so the byte is moved down first.
  auto mean = [](const std::vector<unsigned int>& picture, int c) {
    double sum = 0;
    for (unsigned int pixel : picture) sum += pixel >> (8 * c) & 0xFF;
    return sum / picture.size();
  };
  // Covers shrinking, the unchanged size, stretching, and 241 x 519, which stretches one way while
  // it shrinks the other and so puts nearly every pixel edge off the grid.
  const int sizes[][2] = {{140, 320}, {180, 390}, {240, 520}, {241, 519}, {300, 650}};
  for (const auto& size : sizes) {
    EXPECT_EQ(Scaled(plain, width, height, size[0], size[1]),
              std::vector<unsigned int>(size[0] * size[1], Pixel(0x12, 0x34, 0x56)))
        << size[0] << " x " << size[1];
    std::vector<unsigned int> scaled = Scaled(noisy, width, height, size[0], size[1]);
    // Each source pixel's weights over the whole target add up to the same total, so exact scaling
    // would keep the mean. Only rounding moves it, by at most 0.5 a pixel and so at most 0.5 on
    // average.
    for (int c = 0; c < 3; c++) EXPECT_NEAR(mean(scaled, c), mean(noisy, c), 0.5) << size[0] << " x " << size[1];
  }
}

}  // namespace
