#include <gtest/gtest.h>

#include <string.h>

#include <memory>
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

// The text after the tokens taken is left as it was, for the parameters read behind them.
TEST(SplitCommandLine, RestBehindTheTokensTaken) {
  struct {
    const char* line;
    int maxTokens;
    const char* rest;
  } cases[] = {
      {"setup.exe /silent /dir=\"C:\\a b\"", 2, "/dir=\"C:\\a b\""},
      {"setup.exe \"/silent\"/dir=x", 2, "/dir=x"},  // text right after a closing quote
      {"setup.exe   /silent", 2, ""},
      {"setup.exe", 2, ""},
      {"\"C:\\Program Files\\Kestrix Setup\\setup.exe\" \"/log=a b\"", 1, " \"/log=a b\""},  // behind the closing quote
  };
  for (const auto& c : cases) {
    std::vector<char> buffer(c.line, c.line + strlen(c.line) + 1);
    char* slots[2] = {};
    char* rest = nullptr;
    SplitCommandLineText(buffer.data(), Module, c.maxTokens, slots, &rest);
    ASSERT_NE(rest, nullptr) << c.line;
    EXPECT_STREQ(rest, c.rest) << c.line;
  }
}

// The parsed command line, with its texts copied out of the record.
struct Parsed {
  int mode = InteractiveRun;
  int refusal = CommandLineSound;
  std::string refused, log, dir, menu;
  bool logSet = false, dirSet = false, menuSet = false;
  int examplesGiven = 0, examples = 0, replaceAll = 0;
};

Parsed Parse(const std::string& parameters) {
  static std::unique_ptr<RunOptions> options(new RunOptions);
  std::string line = "\"" + std::string(Module) + "\" " + parameters;
  ParseCommandLine(line.c_str(), Module, options.get());
  Parsed p;
  p.mode = options->Mode;
  p.refusal = options->Refusal;
  if (options->Refused) p.refused = options->Refused;
  if ((p.logSet = options->LogFile != nullptr)) p.log = options->LogFile;
  if ((p.dirSet = options->Choices.InstallDir != nullptr)) p.dir = options->Choices.InstallDir;
  if ((p.menuSet = options->Choices.MenuDir != nullptr)) p.menu = options->Choices.MenuDir;
  p.examplesGiven = options->Choices.ExamplesGiven;
  p.examples = options->Choices.Examples;
  p.replaceAll = options->ReplaceAll;
  return p;
}

const int Ide = 1 << SetIde, Vc = 1 << SetVc, Bc = 1 << SetBorland, Wat = 1 << SetWatcom;

TEST(ParseCommandLine, Modes) {
  struct {
    std::string parameters;
    int mode;
    int refusal;
    const char* log;  // null: none
  } cases[] = {
      {"", InteractiveRun, CommandLineSound, nullptr},
      {"   ", InteractiveRun, CommandLineSound, nullptr},
      {"/log=C:\\setup.log", InteractiveRun, CommandLineSound, "C:\\setup.log"},
      {"/LOG=\"C:\\my logs\\setup.log\"", InteractiveRun, CommandLineSound, "C:\\my logs\\setup.log"},
      {"\"/Log=C:\\my logs\\setup.log\"", InteractiveRun, CommandLineSound, "C:\\my logs\\setup.log"},
      {"/log=a /quick", InteractiveRun, UnknownParameter, "a"},  // /log= alone, or after /quick
      {"/log=a /log=b", InteractiveRun, RepeatedParameter, "a"},
      {"/log=", InteractiveRun, MissingValue, nullptr},
      {"/log", InteractiveRun, UnknownParameter, nullptr},
      {"/bogus", InteractiveRun, UnknownParameter, nullptr},
      {"\"\"", InteractiveRun, UnknownParameter, nullptr},
      {"/quick\"", InteractiveRun, UnknownParameter, nullptr},  // not /quick by the splitting rule
      {"/quick", QuickRun, CommandLineSound, nullptr},
      {"\"/QUICK\"extra", QuickRun, CommandLineSound, nullptr},
      {"/quick extra words /log", QuickRun, CommandLineSound, nullptr},  // further words are ignored
      {"/quick a b c d /log=q.log", QuickRun, CommandLineSound, "q.log"},  // however many come first
      {"/quick /log=\"a b.log\"", QuickRun, CommandLineSound, "a b.log"},
      {"/quick /log=", QuickRun, MissingValue, nullptr},
      {"/quick /log=a \"/log=b\"", QuickRun, RepeatedParameter, "a"},
      {"/silent", SilentRun, CommandLineSound, nullptr},
      {"/SILENT /log=s.log", SilentRun, CommandLineSound, "s.log"},
      {"\"/Silent\" /log=s.log", SilentRun, CommandLineSound, "s.log"},
      {"-silent", InteractiveRun, UnknownParameter, nullptr},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.parameters);
    EXPECT_EQ(p.mode, c.mode) << c.parameters;
    EXPECT_EQ(p.refusal, c.refusal) << c.parameters;
    EXPECT_EQ(p.logSet, c.log != nullptr) << c.parameters;
    if (c.log) {
      EXPECT_EQ(p.log, c.log) << c.parameters;
    }
  }
}

TEST(ParseCommandLine, SilentChoices) {
  Parsed p = Parse("/silent /dir=\"C:\\Program Files\\Kestrix\" \"/menu=C:\\Menu Folder\\Kestrix\" "
                   "/examples=ide,WAT /replace=all /log=C:\\s.log");
  EXPECT_EQ(p.refusal, CommandLineSound);
  EXPECT_EQ(p.dir, "C:\\Program Files\\Kestrix");
  EXPECT_EQ(p.menu, "C:\\Menu Folder\\Kestrix");
  EXPECT_EQ(p.examplesGiven, 1);
  EXPECT_EQ(p.examples, Ide | Wat);
  EXPECT_EQ(p.replaceAll, 1);
  EXPECT_EQ(p.log, "C:\\s.log");

  // Nothing given: every default, nothing replaced.
  p = Parse("/silent");
  EXPECT_FALSE(p.dirSet);
  EXPECT_FALSE(p.menuSet);
  EXPECT_FALSE(p.logSet);
  EXPECT_EQ(p.examplesGiven, 0);
  EXPECT_EQ(p.replaceAll, 0);

  // Any order and letter case.
  p = Parse("/Replace=NO /EXAMPLES=none /Menu=m /DIR=d");
  EXPECT_EQ(p.mode, InteractiveRun);  // /silent comes first
  p = Parse("/silent /Replace=NO /EXAMPLES=none /Menu=m /DIR=d");
  EXPECT_EQ(p.refusal, CommandLineSound);
  EXPECT_EQ(p.replaceAll, 0);
  EXPECT_EQ(p.examplesGiven, 1);
  EXPECT_EQ(p.examples, 0);
  EXPECT_EQ(p.menu, "m");
  EXPECT_EQ(p.dir, "d");
}

TEST(ParseCommandLine, ExampleLists) {
  struct {
    const char* value;
    int refusal;
    int examples;
  } cases[] = {
      {"ide", CommandLineSound, Ide},
      {"vc,bc", CommandLineSound, Vc | Bc},
      {"wat,bc,vc,ide", CommandLineSound, Ide | Vc | Bc | Wat},
      {"IDE,Vc", CommandLineSound, Ide | Vc},
      {"\"ide, vc\"", CommandLineSound, Ide | Vc},  // blanks around the names
      {"none", CommandLineSound, 0},
      {"NONE", CommandLineSound, 0},
      {"", MissingValue, 0},
      {"none,ide", UnknownValue, 0},
      {"ide,none", UnknownValue, 0},
      {"ide,", UnknownValue, 0},
      {",ide", UnknownValue, 0},
      {"ide,,vc", UnknownValue, 0},
      {"delphi", UnknownValue, 0},  // no examples of its own
      {"msvc", UnknownValue, 0},
      {"ide;vc", UnknownValue, 0},
      {"ide,ide", RepeatedParameter, 0},
      {"vc,bc,VC", RepeatedParameter, 0},
  };
  for (const auto& c : cases) {
    std::string parameter = std::string("/examples=") + c.value;
    Parsed p = Parse("/silent " + parameter);
    EXPECT_EQ(p.refusal, c.refusal) << c.value;
    if (c.refusal == CommandLineSound) {
      EXPECT_EQ(p.examplesGiven, 1) << c.value;
      EXPECT_EQ(p.examples, c.examples) << c.value;
    } else {
      EXPECT_EQ(p.refused, parameter) << c.value;
    }
  }
  EXPECT_EQ(Parse("/silent /examples").refusal, MissingValue);
}

TEST(ParseCommandLine, SilentRefusals) {
  std::string longest(260, 'd');  // one more than a path buffer holds
  struct {
    std::string parameters;
    int refusal;
    const char* refused;
  } cases[] = {
      {"/silent /bogus", UnknownParameter, "/bogus"},
      {"/silent dir=C:\\K", UnknownParameter, "dir=C:\\K"},
      {"/silent -dir=C:\\K", UnknownParameter, "-dir=C:\\K"},
      {"/silent /directory=C:\\K", UnknownParameter, "/directory=C:\\K"},
      {"/silent /di=C:\\K", UnknownParameter, "/di=C:\\K"},
      {"/silent /quick", UnknownParameter, "/quick"},
      {"/silent /silent", RepeatedParameter, "/silent"},
      {"/silent /dir", MissingValue, "/dir"},
      {"/silent /dir=", MissingValue, "/dir="},
      {"/silent /dir=\"\"", MissingValue, "/dir="},
      {"/silent /menu=", MissingValue, "/menu="},
      {"/silent /log=", MissingValue, "/log="},
      {"/silent /replace", MissingValue, "/replace"},
      {"/silent /replace=yes", UnknownValue, "/replace=yes"},
      {"/silent /replace=None", UnknownValue, "/replace=None"},
      {"/silent /dir=a /dir=a", RepeatedParameter, "/dir=a"},
      {"/silent /menu=a /MENU=b", RepeatedParameter, "/MENU=b"},
      {"/silent /examples=ide /examples=vc", RepeatedParameter, "/examples=vc"},
      {"/silent /replace=no /replace=all", RepeatedParameter, "/replace=all"},
      {"/silent /log=a /log=b", RepeatedParameter, "/log=b"},
      {"/silent /dir=" + longest, ValueTooLong, nullptr},
      {"/silent /log=" + longest, ValueTooLong, nullptr},
      // The first fault is told; a later /log= still opens the log that says it.
      {"/silent /bogus /dir= /log=x.log", UnknownParameter, "/bogus"},
  };
  for (const auto& c : cases) {
    Parsed p = Parse(c.parameters);
    EXPECT_EQ(p.mode, SilentRun) << c.parameters;
    EXPECT_EQ(p.refusal, c.refusal) << c.parameters;
    if (c.refused) {
      EXPECT_EQ(p.refused, c.refused) << c.parameters;
    }
  }
  EXPECT_EQ(Parse("/silent /bogus /dir= /log=x.log").log, "x.log");
  // A value of 259 characters fits.
  EXPECT_EQ(Parse("/silent /dir=" + longest.substr(1)).refusal, CommandLineSound);
}

TEST(ParseCommandLine, RefusalTexts) {
  const int refusals[] = {UnknownParameter, MissingValue, UnknownValue, RepeatedParameter, ValueTooLong};
  std::vector<std::string> seen;
  for (int refusal : refusals) {
    std::string text = RefusalText(refusal);
    EXPECT_NE(text, "?");
    for (const std::string& other : seen) EXPECT_NE(text, other);
    seen.push_back(text);
  }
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
