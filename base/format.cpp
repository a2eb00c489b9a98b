// The installer's own printf-style formatter. It needs no C library formatting, so the installer
// carries none, and its exact output (the stop-and-copy rule below) is what the batch files and
// messages rely on.
#include <string.h>

#include "base.h"

namespace {

// A bounded writer: counts every character, stores those that fit and keeps room for the NUL.
struct Output {
  char* buffer;
  size_t size;
  size_t length;
};

void Put(Output& out, char c) {
  if (out.length + 1 < out.size) out.buffer[out.length] = c;
  out.length++;
}

void PutText(Output& out, const char* text) {
  while (*text) Put(out, *text++);
}

void PutUnsigned(Output& out, uint32_t value, unsigned base, const char* digits, int minDigits) {
  char reversed[32];
  int n = 0;
  do {
    reversed[n++] = digits[value % base];
    value /= base;
  } while (value != 0);
  while (n < minDigits) reversed[n++] = '0';
  while (n > 0) Put(out, reversed[--n]);
}

void PutSigned(Output& out, int32_t value) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    Put(out, '-');
    magnitude = 0u - magnitude;
  }
  PutUnsigned(out, magnitude, 10, "0123456789", 1);
}

bool IsConversionFlagCharacter(char c) {
  return strchr(" +-#0123456789.*hHlLNF", c) != nullptr && c != '\0';
}

const char LowerDigits[] = "0123456789abcdef";
const char UpperDigits[] = "0123456789ABCDEF";

}  // namespace

int FormatTextV(char* buffer, size_t size, const char* format, va_list values) {
  Output out = {buffer, size, 0};
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      Put(out, *p++);
      continue;
    }
    const char* start = p++;
    bool longDouble = false;
    while (IsConversionFlagCharacter(*p)) {
      if (*p == '*') (void)va_arg(values, int);
      if (*p == 'L') longDouble = true;
      p++;
    }
    char conversion = *p;
    switch (conversion) {
      case '%':
        if (p == start + 1) {
          Put(out, '%');
          p++;
          continue;
        }
        break;  // "%5%": a percent sign inside a conversion stops formatting
      case 's': {
        const char* text = va_arg(values, const char*);
        PutText(out, text ? text : "(null)");
        p++;
        continue;
      }
      case 'd':
      case 'i':
        PutSigned(out, va_arg(values, int32_t));
        p++;
        continue;
      case 'u':
        PutUnsigned(out, va_arg(values, uint32_t), 10, LowerDigits, 1);
        p++;
        continue;
      case 'o':
        PutUnsigned(out, va_arg(values, uint32_t), 8, LowerDigits, 1);
        p++;
        continue;
      case 'x':
        PutUnsigned(out, va_arg(values, uint32_t), 16, LowerDigits, 1);
        p++;
        continue;
      case 'X':
        PutUnsigned(out, va_arg(values, uint32_t), 16, UpperDigits, 1);
        p++;
        continue;
      case 'p':
        PutUnsigned(out, va_arg(values, uint32_t), 16, UpperDigits, 8);
        p++;
        continue;
      case 'c':
        Put(out, static_cast<char>(va_arg(values, int)));
        p++;
        continue;
      case 'n':
        // Nothing is stored through the pointer: a format must never be able to write memory.
        (void)va_arg(values, void*);
        p++;
        continue;
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'G':
        // No message uses floating point; the value is consumed so later ones stay in step.
        if (longDouble)
          (void)va_arg(values, long double);
        else
          (void)va_arg(values, double);
        p++;
        continue;
      default:
        break;
    }
    // Unknown character or end of format: copy the rest unchanged and stop.
    PutText(out, start);
    break;
  }
  if (size > 0) buffer[out.length < size ? out.length : size - 1] = '\0';
  return static_cast<int>(out.length);
}

int FormatText(char* buffer, size_t size, const char* format, ...) {
  va_list values;
  va_start(values, format);
  int length = FormatTextV(buffer, size, format, values);
  va_end(values);
  return length;
}
