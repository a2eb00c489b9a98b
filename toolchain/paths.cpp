// The text work of the detection: cleaning registered commands, bounded copies and joins of
// paths, and the folders the tree search passes over.
#include <string.h>

#include "toolchain.h"

void CleanCommand(char* command) {
  if (command[0] == '"') memmove(command, command + 1, strlen(command));
  char* quote = strchr(command, '"');
  if (quote) *quote = '\0';
  size_t length = strlen(command);
  while (length > 0 && command[length - 1] == ' ') command[--length] = '\0';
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

int IsSearchedSubdirectory(const char* name) {
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  return !EqualsIgnoringCase(name, "MSDN") && !EqualsIgnoringCase(name, "Common");
}
