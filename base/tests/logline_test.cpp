#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "base.h"

namespace {

std::string Line(uint32_t ms, const char* text, size_t size = LogLineSize) {
  std::string buffer(size + 8, '#');  // a write past size would change the guard bytes
  int length = FormatLogLine(&buffer[0], size, ms, text);
  EXPECT_EQ(buffer.substr(size), std::string(8, '#')) << text;
  if (size == 0) return buffer.substr(0, 0);
  EXPECT_EQ(static_cast<size_t>(length), strlen(buffer.c_str())) << text;
  return buffer.c_str();
}

TEST(LogLine, TimeSinceTheStart) {
  struct {
    uint32_t ms;
    const char* line;
  } cases[] = {
      {0, "    0.000  go\r\n"},
      {7, "    0.007  go\r\n"},
      {1050, "    1.050  go\r\n"},
      {61999, "   61.999  go\r\n"},
      {99999999, "99999.999  go\r\n"},
      {100000000, "100000.000  go\r\n"},    // past five places the seconds grow to the left
      {0xFFFFFFFFu, "4294967.295  go\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Line(c.ms, "go"), c.line) << c.ms;
}

TEST(LogLine, EveryEventIsOneLine) {
  struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"", "    0.000  \r\n"},
      {"a\nb", "    0.000  a\\nb\r\n"},
      {"a\r\nb", "    0.000  a\\nb\r\n"},  // CR LF is one break
      {"a\rb\n", "    0.000  a\\nb\\n\r\n"},
      {"a\n\nb", "    0.000  a\\n\\nb\r\n"},
      {"tab\there", "    0.000  tab\there\r\n"},
      {"100% sure %s", "    0.000  100% sure %s\r\n"},  // the text is no format
  };
  for (const auto& c : cases) EXPECT_EQ(Line(0, c.text), c.line) << c.text;
}

TEST(LogLine, ATextTooLongIsCutAndMarked) {
  std::string text(2000, 'x');
  std::string line = Line(0, text.c_str());
  EXPECT_EQ(line.size(), static_cast<size_t>(LogLineSize - 1));
  EXPECT_EQ(line.substr(line.size() - 5), "...\r\n");
  EXPECT_EQ(line.substr(0, 11), "    0.000  ");

  // Exactly as much text as fits is not cut.
  std::string fits(LogLineSize - 3 - 11, 'y');
  EXPECT_EQ(Line(0, fits.c_str()), "    0.000  " + fits + "\r\n");
  EXPECT_EQ(Line(0, (fits + "z").c_str()).substr(LogLineSize - 9), "yyy...\r\n");

  // A line break that no longer fits whole is cut with the rest.
  std::string brk(LogLineSize - 3 - 11 - 1, 'y');
  EXPECT_EQ(Line(0, (brk + "\n").c_str()).substr(LogLineSize - 8), "yy...\r\n");
}

TEST(LogLine, SmallBuffers) {
  EXPECT_EQ(Line(0, "text", 0), "");
  EXPECT_EQ(Line(0, "text", 1), "");
  EXPECT_EQ(Line(0, "text", LogLineMinimum - 1), "");
  std::string smallest = Line(12345, "a long text that does not fit", LogLineMinimum);
  EXPECT_EQ(smallest, "   12.345  a long text tha...\r\n");
  EXPECT_EQ(smallest.size(), static_cast<size_t>(LogLineMinimum - 1));
  // The widest time with the smallest buffer still leaves the mark and the line end.
  EXPECT_EQ(Line(0xFFFFFFFFu, "abcdefghijklmnopqrstuvwxyz", LogLineMinimum), "4294967.295  abcdefghijklm...\r\n");
}

}  // namespace
