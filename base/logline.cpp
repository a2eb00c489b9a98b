// The line format of the run's log: the time since the start, then the event's text on one line.
#include "base.h"

namespace {

// The seconds right-aligned in five places, a point, three digits of milliseconds, two blanks.
size_t PutElapsed(char* out, uint32_t elapsedMs) {
  char digits[10];
  int count = 0;
  uint32_t seconds = elapsedMs / 1000;
  do {
    digits[count++] = static_cast<char>('0' + seconds % 10);
    seconds /= 10;
  } while (seconds != 0);
  size_t used = 0;
  for (int pad = count; pad < 5; pad++) out[used++] = ' ';
  while (count > 0) out[used++] = digits[--count];
  uint32_t ms = elapsedMs % 1000;
  out[used++] = '.';
  out[used++] = static_cast<char>('0' + ms / 100);
  out[used++] = static_cast<char>('0' + ms / 10 % 10);
  out[used++] = static_cast<char>('0' + ms % 10);
  out[used++] = ' ';
  out[used++] = ' ';
  return used;  // at most 10 + 6 characters
}

}  // namespace

int FormatLogLine(char* out, size_t outSize, uint32_t elapsedMs, const char* text) {
  if (outSize < LogLineMinimum) {
    if (outSize > 0) out[0] = '\0';
    return 0;
  }
  size_t used = PutElapsed(out, elapsedMs);
  size_t textStart = used;
  size_t limit = outSize - 3;  // room for CR, LF and the NUL
  bool cut = false;
  for (const char* p = text; *p != '\0'; p++) {
    bool lineBreak = *p == '\r' || *p == '\n';
    if (*p == '\r' && p[1] == '\n') p++;  // CR LF is one line break
    size_t need = lineBreak ? 2 : 1;
    if (used + need > limit) {
      cut = true;
      break;
    }
    if (lineBreak) {
      out[used++] = '\\';
      out[used++] = 'n';
    } else {
      out[used++] = *p;
    }
  }
  if (cut) {
    if (used > limit - 3) used = limit - 3;
    if (used < textStart) used = textStart;
    out[used++] = '.';
    out[used++] = '.';
    out[used++] = '.';
  }
  out[used++] = '\r';
  out[used++] = '\n';
  out[used] = '\0';
  return static_cast<int>(used);
}
