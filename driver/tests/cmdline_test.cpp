#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"

namespace {

const char Module[] = "C:\\Program Files\\Kestrix Setup\\setup.exe";

// Splits line as the installer does (four slots) and returns the tokens after the program token.
std::vector<std::string> Split(const std::string& line, int* count = nullptr) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  char* slots[4] = {};
  int n = SplitCommandLineText(buffer.data(), Module, 4, slots);
  if (count) *count = n;
  EXPECT_STREQ(slots[0], Module);
  std::vector<std::string> tokens;
  for (int i = 1; i < n; i++) tokens.push_back(slots[i]);
  return tokens;
}

using Tokens = std::vector<std::string>;

TEST(SplitCommandLine, Tokens) {
  struct Case {
    std::string line;
    int count;
    Tokens rest;
  } cases[] = {
      {"setup.exe", 1, {}},
      {"setup.exe   ", 1, {}},
      {"", 0, {}},
      {"setup.exe /quick", 2, {"/quick"}},
      {"  setup.exe    /QUICK  ", 2, {"/QUICK"}},
      {"\"C:\\Program Files\\Kestrix Setup\\setup.exe\" /quick", 2, {"/quick"}},
      {"setup.exe \"/quick\"", 2, {"/quick"}},
      {"setup.exe /quick extra words", 4, {"/quick", "extra", "words"}},
      {"setup.exe a b c d e f", 4, {"a", "b", "c"}},  // text after the fourth token is not looked at
      {"setup.exe\t/quick", 1, {}},                    // a tab is an ordinary character
      {"setup.exe /quick\tx", 2, {"/quick\tx"}},
      {"setup.exe \t/quick", 2, {"\t/quick"}},         // a tab starting a token is not skipped
      {"setup.exe \"a b\"c d", 4, {"a b", "c", "d"}},  // text right after a closing quote starts a token
      {"setup.exe \"\"x\" y", 3, {"\"x", "y"}},        // a quote right after the opening one belongs to it
      {"setup.exe \"", 2, {""}},                       // a line ending after an opening quote
      {"setup.exe \"unterminated text", 2, {"unterminated text"}},
      {"setup.exe a\"b c", 3, {"a\"b", "c"}},          // inside an unquoted token a quote is ordinary
  };
  for (const Case& c : cases) {
    int count = -1;
    EXPECT_EQ(Split(c.line, &count), c.rest) << c.line;
    EXPECT_EQ(count, c.count) << c.line;
  }
}

// A program path with blanks standing unquoted at the start is one token when it reads exactly
// as the module file name; otherwise it splits at its blanks.
TEST(SplitCommandLine, UnquotedModulePathWithBlanks) {
  EXPECT_EQ(Split(std::string(Module) + " /quick"), Tokens{"/quick"});
  EXPECT_EQ(Split(std::string(Module)), Tokens{});
  EXPECT_EQ(Split(std::string(Module) + "x /quick"), Tokens{"/quick"});  // runs on to the next blank
  // Another letter case is not the module path: the blanks split it.
  EXPECT_EQ(Split("C:\\program Files\\Kestrix Setup\\setup.exe /quick"),
            (Tokens{"Files\\Kestrix", "Setup\\setup.exe", "/quick"}));
}

TEST(SplitCommandLine, FewerSlotsThanTokens) {
  char line[] = "prog a b c";
  char* slots[2] = {};
  EXPECT_EQ(SplitCommandLineText(line, "m", 2, slots), 2);
  EXPECT_STREQ(slots[1], "a");
}

TEST(ShellText, LegacyShell) {
  struct {
    const char* comSpec;
    int legacy;
  } cases[] = {
      {"C:\\WINDOWS\\COMMAND.COM", 1}, {"command.Com", 1}, {".com", 1}, {"C:\\x\\cmd.exe", 0},
      {"com", 0},                      {"", 0},            {"xcom", 0}, {"C:\\a.com ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLegacyShell(c.comSpec), c.legacy) << c.comSpec;
}

}  // namespace
