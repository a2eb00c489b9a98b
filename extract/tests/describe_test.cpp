// DescribeFile under Wine: the line is "path size bytes date time" in the user's formats, and
// whatever the path's length and the buffer's size it stays inside the buffer, terminated.
// A console program: prints each failed row and exits 1, or exits 0.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "extract.h"


namespace {

int Failures;

void Check(bool ok, int line, const char* what) {
  if (!ok) {
    printf("describe_test.cpp:%d: %s\n", line, what);
    Failures++;
  }
}

// One row: describes into a buffer of lineSize bytes inside a larger one pre-filled with '#',
// and checks the result is the first lineSize - 1 characters of the whole line, then a NUL,
// and that nothing behind it was touched.
void Row(int line, const char* path, uint32_t size, size_t lineSize, const char* whole) {
  char buffer[1024];
  memset(buffer, '#', sizeof buffer);
  SYSTEMTIME time = {2000, 1, 6, 1, 3, 7, 0, 0};
  DescribeFile(buffer, lineSize, path, size, &time);
  if (lineSize == 0) {
    Check(buffer[0] == '#', line, "a buffer of size 0 was written");
    return;
  }
  size_t expected = strlen(whole) < lineSize - 1 ? strlen(whole) : lineSize - 1;
  Check(memchr(buffer, '\0', lineSize) != nullptr && strlen(buffer) == expected, line, "wrong length");
  Check(strncmp(buffer, whole, expected) == 0, line, "not the start of the whole line");
  for (size_t i = lineSize; i < sizeof buffer; i++)
    if (buffer[i] != '#') {
      Check(false, line, "written past the buffer");
      break;
    }
}

}  // namespace

int main() {
  // The date and time as the platform formats them for this SYSTEMTIME.
  SYSTEMTIME time = {2000, 1, 6, 1, 3, 7, 0, 0};
  char date[80], clock[80];
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, sizeof clock);

  static char longPath[300], whole[1024], wholeLong[1024];
  memset(longPath, 'p', 290);  // longer than any path the archive may hold
  snprintf(whole, sizeof whole, "Docs\\Api.txt 7376 bytes %s %s", date, clock);
  // %i prints the size as a signed 32-bit number.
  snprintf(wholeLong, sizeof wholeLong, "%s -1 bytes %s %s", longPath, date, clock);

  Row(__LINE__, "Docs\\Api.txt", 7376, FileLineSize, whole);
  Row(__LINE__, "Docs\\Api.txt", 7376, strlen(whole) + 1, whole);  // exactly fits
  Row(__LINE__, "Docs\\Api.txt", 7376, strlen(whole), whole);      // one short
  Row(__LINE__, "Docs\\Api.txt", 7376, 25, whole);                 // cut inside the date
  Row(__LINE__, "Docs\\Api.txt", 7376, 10, whole);                 // cut inside the path
  Row(__LINE__, "Docs\\Api.txt", 7376, 1, whole);
  Row(__LINE__, "Docs\\Api.txt", 7376, 0, whole);
  Row(__LINE__, longPath, 0xFFFFFFFFu, FileLineSize, wholeLong);   // the path alone overflows
  Check(strlen(whole) > strlen("Docs\\Api.txt 7376 bytes ") + 2, __LINE__, "no date or time");

  if (Failures) return 1;
  printf("describe_test: all rows passed\n");
  return 0;
}
