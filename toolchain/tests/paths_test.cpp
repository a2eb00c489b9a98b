/*
 * Table-driven checks of CleanCommand and IsSearchedSubdirectory, where a loop compares the result
 * for each row with the expected one. The expectations are non-fatal and print the input, so one
 * failing row does not hide the rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolchain.h"

namespace {

// CleanCommand shortens its argument in place, so it gets a writable copy instead of the literal.
std::string Cleaned(const std::string& command) {
  char buffer[PathBufferSize];
  EXPECT_TRUE(CopyText(buffer, sizeof buffer, command.c_str()));
  CleanCommand(buffer);
  return buffer;
}

// The row with blanks before the closing quote pins the order of steps: the opening quote goes,
// the text is cut at the next quote, and only then are the blanks, now at the end, trimmed.
TEST(CleanCommand, RegisteredForms) {
  struct Case {
    const char* command;
    const char* cleaned;
  } cases[] = {
      // The three forms: quoted path with a quoted argument, unquoted path with a quoted argument,
      // unquoted path with unquoted arguments.
      {"\"C:\\Program Files\\DevStudio\\MSDEV.EXE\" \"%1\"", "C:\\Program Files\\DevStudio\\MSDEV.EXE"},
      {"C:\\WATCOM\\BINNT\\IDE.EXE \"%1\"", "C:\\WATCOM\\BINNT\\IDE.EXE"},
      {"C:\\WATCOM\\BINNT\\IDE.EXE /open %1", "C:\\WATCOM\\BINNT\\IDE.EXE /open %1"},
      // Trailing blanks go, leading ones and other white space stay.
      {"C:\\Tools\\App.exe   ", "C:\\Tools\\App.exe"},
      {"C:\\Tools\\App.exe /x   ", "C:\\Tools\\App.exe /x"},
      {"  C:\\Tools\\App.exe", "  C:\\Tools\\App.exe"},
      {"C:\\Tools\\App.exe\t", "C:\\Tools\\App.exe\t"},
      {"\"C:\\Tools\\App.exe   \" x", "C:\\Tools\\App.exe"},
      // Empty and degenerate texts.
      {"", ""},
      {"   ", ""},
      {"\"", ""},
      {"\"\"", ""},
      {"\"\" C:\\App.exe", ""},
      {"\"C:\\Open Quote\\App.exe", "C:\\Open Quote\\App.exe"},
      {"C:\\App.exe\"x\"", "C:\\App.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cleaned(c.command), c.cleaned) << c.command;
}

// Whole names are matched without regard to case, so "msdn" is skipped but "MSDN98" is searched.
TEST(TreeSearch, SkippedSubdirectories) {
  struct Case {
    const char* name;
    // Compared for equality, so a searched name must give exactly 1.
    int searched;
  } cases[] = {
      {".", 0},        {"..", 0},       {"MSDN", 0},     {"msdn", 0},     {"MsDn", 0},
      {"Common", 0},   {"COMMON", 0},   {"common", 0},   {"MSDN98", 1},   {"Common2", 1},
      {"XCommon", 1},  {"MSD", 1},      {"...", 1},      {".x", 1},       {"VC98", 1},
      {"Bin", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSearchedSubdirectory(c.name), c.searched) << c.name;
}

}  // namespace
