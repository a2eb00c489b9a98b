// Command-line splitting and the COMSPEC test of the driver; no Windows calls.
#include <string.h>

#include "driver.h"

int IsLegacyShell(const char* comSpec) {
  size_t length = strlen(comSpec);
  return length >= 4 && EqualsIgnoringCase(comSpec + length - 4, ".com");
}

int SplitCommandLineText(char* line, const char* moduleName, int maxTokens, char** slots) {
  if (maxTokens > 0) slots[0] = const_cast<char*>(moduleName);
  size_t moduleLength = strlen(moduleName);
  // An unquoted program path with blanks is still one token when it reads exactly as the module.
  bool modulePrefix = moduleLength > 0 && strncmp(line, moduleName, moduleLength) == 0;

  char* p = line;
  int count = 0;
  while (count < maxTokens) {
    while (*p == ' ') p++;
    if (*p == '\0') break;
    char terminator = ' ';
    bool firstBelongs = true;
    if (count == 0 && modulePrefix && p == line) {
      p += moduleLength;  // the token runs on to the first blank after the module path
      firstBelongs = false;
    } else if (*p == '"') {
      p++;
      terminator = '"';
    }
    if (count != 0) slots[count] = p;
    count++;
    // The first character always belongs to the token (a quote right after the opening one too).
    if (firstBelongs && *p != '\0') p++;
    while (*p != '\0' && *p != terminator) p++;
    if (*p != '\0') *p++ = '\0';
  }
  return count;
}
