// Bounded copies, appends and cuts of texts and paths: each either fits whole or leaves the
// buffer as it says; and the ASCII-only case-insensitive comparison.
#include <string.h>

#include "base.h"

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int EqualsIgnoringCase(const char* a, const char* b) {
  while (*a && FoldAscii(*a) == FoldAscii(*b)) {
    a++;
    b++;
  }
  return FoldAscii(*a) == FoldAscii(*b);
}

int CopyText(char* buffer, size_t size, const char* text) {
  if (size == 0) return 0;
  size_t length = strlen(text);
  if (length >= size) {
    buffer[0] = '\0';
    return 0;
  }
  memcpy(buffer, text, length + 1);
  return 1;
}

int AppendText(char* buffer, size_t size, const char* tail) {
  size_t used = strlen(buffer);
  size_t length = strlen(tail);
  if (used + length >= size) return 0;
  memcpy(buffer + used, tail, length + 1);
  return 1;
}

int AppendComponent(char* path, size_t size, const char* name) {
  size_t used = strlen(path);
  size_t length = strlen(name);
  if (used + 1 + length >= size) return 0;
  path[used] = '\\';
  memcpy(path + used + 1, name, length + 1);
  return 1;
}

int CutAtLastBackslash(char* path) {
  char* backslash = strrchr(path, '\\');
  if (!backslash) return 0;
  *backslash = '\0';
  return 1;
}
