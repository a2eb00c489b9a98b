#include <gtest/gtest.h>

#include <string>

#include "base.h"

namespace {

struct FormatCase {
  const char* format;
  const char* text;   // value for %s (may be null), if the format uses one
  int number;         // value for %i / %p
  const char* expected;
};

std::string Format(const FormatCase& c) {
  char out[512];
  memset(out, '#', sizeof out);
  int length;
  if (strstr(c.format, "%s") && (strstr(c.format, "%i") || strstr(c.format, "%p")))
    length = FormatText(out, sizeof out, c.format, c.text, c.number);
  else if (strstr(c.format, "%s"))
    length = FormatText(out, sizeof out, c.format, c.text);
  else
    length = FormatText(out, sizeof out, c.format, c.number);
  EXPECT_EQ(length, static_cast<int>(strlen(out))) << c.format;
  return out;
}

TEST(FormatText, Conversions) {
  const FormatCase cases[] = {
      {"plain text", nullptr, 0, "plain text"},
      {"%s", "abc", 0, "abc"},
      {"[%s]", nullptr, 0, "[(null)]"},
      {"%i", nullptr, 0, "0"},
      {"%i", nullptr, 1234567, "1234567"},
      {"%i", nullptr, -2147024891, "-2147024891"},  // a failed HRESULT
      {"%i", nullptr, INT32_MIN, "-2147483648"},
      {"%p", nullptr, 0, "00000000"},
      {"%p", nullptr, 3, "00000003"},
      {"%p", nullptr, 5, "00000005"},
      {"%p", nullptr, 1223, "000004C7"},
      {"%p", nullptr, -1, "FFFFFFFF"},
      {"100%%", nullptr, 0, "100%"},
      {"%%PATH%%", nullptr, 0, "%PATH%"},
      {"Unable to write file %s, Win32 error code: %p", "Bin\\a.txt", 112,
       "Unable to write file Bin\\a.txt, Win32 error code: 00000070"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Format(c), c.expected) << c.format;
  char out[128];
  FormatText(out, sizeof out, "Out of memory allocating %i bytes for file %s", 4096, "Demobc\\x.c");
  EXPECT_STREQ(out, "Out of memory allocating 4096 bytes for file Demobc\\x.c");
}

// Inside a conversion, any character outside the accepted set stops formatting: the rest of the
// format, from that percent sign on, is copied as it stands and later values are not used.
TEST(FormatText, StopAndCopyRule) {
  const FormatCase cases[] = {
      {"SET PATH=%s;%PATH%\r\n", "C:\\BC5\\BIN", 0, "SET PATH=C:\\BC5\\BIN;%PATH%\r\n"},
      {"SET PATH=%%BRANTOR%%\\Bin;%s", "x", 0, "SET PATH=%BRANTOR%\\Bin;x"},
      {"50%", nullptr, 0, "50%"},                   // a lone trailing percent sign
      {"a %s b %y %s", "one", 0, "a one b %y %s"},  // unknown letter
      {"%5%s", "v", 0, "%5%s"},                      // a second percent inside a conversion
      {"%\x01s", "v", 0, "%\x01s"},                  // a control character
      {"%l", nullptr, 0, "%l"},                      // the end of the format inside a conversion
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Format(c), c.expected) << c.format;
}

TEST(FormatText, IntegerConversionsOtherThanI) {
  char out[64];
  // Flags, width, precision and size letters are accepted and leave the value as it is.
  FormatText(out, sizeof out, "%-08.3ls|%+ #5hi|%lp", "wide", 42, 7u);
  EXPECT_STREQ(out, "wide|42|00000007");
  FormatText(out, sizeof out, "%d %u %x %X %o %c", -5, 4000000000u, 0xbeefu, 0xbeefu, 8u, 'K');
  EXPECT_STREQ(out, "-5 4000000000 beef BEEF 10 K");
  // %n stores nothing, but consumes its value so the next one is still the right one.
  int sink = 99;
  FormatText(out, sizeof out, "a%nb%s", &sink, "c");
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(sink, 99);
  // '*' takes a value too.
  FormatText(out, sizeof out, "[%*s]", 12, "x");
  EXPECT_STREQ(out, "[x]");
}

// The output never passes the caller's size; the result tells the full length.
TEST(FormatText, BoundedOutput) {
  char out[8];
  memset(out, '#', sizeof out);
  EXPECT_EQ(FormatText(out, 6, "%s-%p", "abc", 0x1234), 12);
  EXPECT_STREQ(out, "abc-0");
  EXPECT_EQ(out[6], '#');  // untouched beyond the given size

  EXPECT_EQ(FormatText(out, 4, "abc"), 3);  // exactly fits with the NUL
  EXPECT_STREQ(out, "abc");

  memset(out, '#', sizeof out);
  EXPECT_EQ(FormatText(out, 1, "%s", "long"), 4);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], '#');

  memset(out, '#', sizeof out);
  EXPECT_EQ(FormatText(out, 0, "abc"), 3);  // nothing written at all
  EXPECT_EQ(out[0], '#');

  std::string big(1000, 'x');
  char message[MaxMessageLength + 1];
  EXPECT_EQ(FormatText(message, sizeof message, "%s%s", big.c_str(), "tail"), 1004);
  EXPECT_EQ(strlen(message), static_cast<size_t>(MaxMessageLength));
}

}  // namespace
