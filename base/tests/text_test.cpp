// The bounded text helpers: a copy or an append fits whole or changes nothing it should not;
// a command line's parameters in both quoting forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base.h"

namespace {

TEST(PathText, CopyFitsOrEmpties) {
  char buffer[PathBufferSize];
  std::string longest(PathBufferSize - 1, 'a');
  EXPECT_TRUE(CopyText(buffer, sizeof buffer, longest.c_str()));
  EXPECT_EQ(std::string(buffer), longest);
  std::string tooLong(PathBufferSize, 'b');
  EXPECT_FALSE(CopyText(buffer, sizeof buffer, tooLong.c_str()));
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(CopyText(buffer, sizeof buffer, ""));
  EXPECT_STREQ(buffer, "");
}

// Appends to a path of `used` characters until it would reach `total` characters; the result is
// the whole joined text or, when it would pass 259 characters, the unchanged start.
TEST(PathText, BoundedAppends) {
  struct Case {
    size_t used;          // length of the text in the buffer
    size_t tail;          // length of what is appended
    bool component;       // AppendComponent (a backslash first) or AppendText
    int fits;
  } cases[] = {
      {0, 0, false, 1},   {0, 259, false, 1},   {0, 260, false, 0},   {250, 9, false, 1},
      {250, 10, false, 0}, {259, 0, false, 1},  {259, 1, false, 0},   {100, 500, false, 0},
      {0, 258, true, 1},  {0, 259, true, 0},    {250, 8, true, 1},    {250, 9, true, 0},
      {258, 0, true, 1},  {259, 0, true, 0},
  };
  for (const Case& c : cases) {
    std::string start(c.used, 'd');
    std::string tail(c.tail, 'n');
    char buffer[PathBufferSize];
    ASSERT_TRUE(CopyText(buffer, sizeof buffer, start.c_str()));
    int fits = c.component ? AppendComponent(buffer, sizeof buffer, tail.c_str())
                           : AppendText(buffer, sizeof buffer, tail.c_str());
    std::string joined = start + (c.component ? "\\" : "") + tail;
    EXPECT_EQ(fits, c.fits) << c.used << " + " << c.tail << (c.component ? " component" : "");
    EXPECT_EQ(std::string(buffer), c.fits ? joined : start) << c.used << " + " << c.tail;
  }
}

TEST(PathText, AppendsOnlyWithinTheGivenSize) {
  // Room for "ab" and the NUL: nothing more goes in, and the byte after the buffer stays.
  char buffer[8] = {'a', 'b', '\0', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_FALSE(AppendText(buffer, 3, "c"));
  EXPECT_FALSE(AppendComponent(buffer, 4, "c"));
  EXPECT_EQ(std::string(buffer), "ab");
  EXPECT_EQ(buffer[3], 'x');
  EXPECT_TRUE(AppendComponent(buffer, 5, "c"));
  EXPECT_EQ(std::string(buffer), "ab\\c");
}

TEST(PathText, CutAtLastBackslash) {
  struct Case {
    const char* path;
    int cut;
    const char* rest;
  } cases[] = {
      {"C:\\WATCOM\\BINNT\\wcl386.exe", 1, "C:\\WATCOM\\BINNT"},
      {"C:\\BINNT", 1, "C:"},
      {"C:\\", 1, "C:"},
      {"C:\\Dir\\", 1, "C:\\Dir"},
      {"\\App.exe", 1, ""},
      {"\\\\server\\share\\App.exe", 1, "\\\\server\\share"},
      {"C:\\Tools\\App.exe /x a\\b", 1, "C:\\Tools\\App.exe /x a"},
      {"App.exe", 0, "App.exe"},
      {"C:App.exe", 0, "C:App.exe"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    char buffer[PathBufferSize];
    ASSERT_TRUE(CopyText(buffer, sizeof buffer, c.path));
    EXPECT_EQ(CutAtLastBackslash(buffer), c.cut) << c.path;
    EXPECT_STREQ(buffer, c.rest) << c.path;
  }
}

TEST(PathText, EqualsIgnoringCaseFoldsAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoringCase("/QuIcK", "/quick"));
  EXPECT_FALSE(EqualsIgnoringCase("-quick", "/quick"));
  EXPECT_FALSE(EqualsIgnoringCase("/quic", "/quick"));
  EXPECT_FALSE(EqualsIgnoringCase("/quickly", "/quick"));
  EXPECT_FALSE(EqualsIgnoringCase("/qu\xC9" "ck", "/qu\xE9" "ck"));  // only ASCII letters fold
}

std::vector<std::string> Parameters(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  char* cursor = buffer.data();
  std::vector<std::string> found;
  for (char* p; (p = NextParameter(&cursor)) != nullptr;) found.push_back(p);
  EXPECT_EQ(*cursor, '\0') << text;
  return found;
}

TEST(NextParameter, BothQuotingForms) {
  struct {
    std::string text;
    std::vector<std::string> parameters;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"/dir=C:\\K /menu=M", {"/dir=C:\\K", "/menu=M"}},
      {"/dir=\"C:\\Program Files\\Kestrix\"", {"/dir=C:\\Program Files\\Kestrix"}},
      {"\"/dir=C:\\Program Files\\Kestrix\"", {"/dir=C:\\Program Files\\Kestrix"}},
      {"/dir=\"C:\\a b\"\\c  /log=x", {"/dir=C:\\a b\\c", "/log=x"}},  // quoted part inside
      {"/dir=\"C:\\a b\\\" /log=x", {"/dir=C:\\a b\\", "/log=x"}},   // a backslash before a quote is plain
      {"/dir=\"C:\\a b", {"/dir=C:\\a b"}},                            // an open quote runs to the end
      {"\"\"", {""}},                                                  // an empty parameter
      {"a\"\"b c", {"ab", "c"}},
      {"a\tb", {"a\tb"}},  // only the blank separates
  };
  for (const auto& c : cases) EXPECT_EQ(Parameters(c.text), c.parameters) << c.text;
}

TEST(NamedParameter, NameThenValueOrEnd) {
  struct {
    const char* parameter;
    const char* name;
    int named;
    const char* value;  // null: none
  } cases[] = {
      {"/log=C:\\x.log", "log", 1, "C:\\x.log"}, {"/LOG=x", "log", 1, "x"}, {"/log", "log", 1, nullptr},
      {"/log=", "log", 1, ""},          {"/logs=x", "log", 0, nullptr},     {"/lo", "log", 0, nullptr},
      {"log=x", "log", 0, nullptr},     {"-log=x", "log", 0, nullptr},       {"/silent", "silent", 1, nullptr},
  };
  for (const auto& c : cases) {
    const char* value = "untouched";
    EXPECT_EQ(IsNamedParameter(c.parameter, c.name, &value), c.named) << c.parameter;
    if (!c.named) continue;
    if (c.value)
      EXPECT_STREQ(value, c.value) << c.parameter;
    else
      EXPECT_EQ(value, nullptr) << c.parameter;
  }
}

}  // namespace
