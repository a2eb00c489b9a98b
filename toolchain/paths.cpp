// The text work of the detection: cleaning registered commands and the folders the tree search
// passes over.
#include <string.h>

#include "toolchain.h"

void CleanCommand(char* command) {
  if (command[0] == '"') memmove(command, command + 1, strlen(command));
  char* quote = strchr(command, '"');
  if (quote) *quote = '\0';
  size_t length = strlen(command);
  while (length > 0 && command[length - 1] == ' ') command[--length] = '\0';
}

int IsSearchedSubdirectory(const char* name) {
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  return !EqualsIgnoringCase(name, "MSDN") && !EqualsIgnoringCase(name, "Common");
}
