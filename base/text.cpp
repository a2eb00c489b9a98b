// Bounded copies, appends and cuts of texts and paths: each either fits whole or leaves the
// buffer as it says; the ASCII-only case-insensitive comparison; a command line's parameters.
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

char* NextParameter(char** cursor) {
  char* p = *cursor;
  while (*p == ' ') p++;
  if (*p == '\0') {
    *cursor = p;
    return nullptr;
  }
  // Written over itself: the parameter without its quotes is never longer than its text.
  char* start = p;
  char* out = p;
  bool quoted = false;
  for (; *p != '\0' && (quoted || *p != ' '); p++) {
    if (*p == '"')
      quoted = !quoted;
    else
      *out++ = *p;
  }
  if (*p != '\0') p++;  // the blank behind it
  *out = '\0';
  *cursor = p;
  return start;
}

int IsNamedParameter(const char* parameter, const char* name, const char** value) {
  if (parameter[0] != '/') return 0;
  size_t length = strlen(name);
  const char* p = parameter + 1;
  for (size_t i = 0; i < length; i++)
    if (p[i] == '\0' || FoldAscii(p[i]) != name[i]) return 0;
  if (p[length] != '\0' && p[length] != '=') return 0;
  *value = p[length] == '=' ? p + length + 1 : nullptr;
  return 1;
}
