// The uninstall program's command line: nothing, or "/quick" alone.
#include <string.h>

#include "uninstall.h"

namespace {

// The next token from *at into out (size bytes, cut to fit): 0 when the line has no more.
int NextToken(const char** at, char* out, size_t size) {
  const char* p = *at;
  while (*p == ' ' || *p == '\t') p++;
  if (*p == '\0') return 0;
  char end = ' ';
  if (*p == '"') {
    end = '"';
    p++;
  }
  size_t n = 0;
  while (*p && *p != end && !(end == ' ' && *p == '\t')) {
    if (n + 1 < size) out[n++] = *p;
    p++;
  }
  if (*p == end && end == '"') p++;
  out[n] = '\0';
  *at = p;
  return 1;
}

}  // namespace

int ParseUninstallCommand(const char* line, const char* moduleName) {
  const char* at = line;
  size_t moduleLength = strlen(moduleName);
  char token[16];
  if (moduleLength > 0 && strncmp(line, moduleName, moduleLength) == 0 &&
      (line[moduleLength] == ' ' || line[moduleLength] == '\0')) {
    at = line + moduleLength;
  } else {
    char program[1];
    NextToken(&at, program, sizeof program);
  }
  if (!NextToken(&at, token, sizeof token)) return UninstallAsk;
  int quick = strlen(token) == 6 && EqualsIgnoringCase(token, "/quick");
  char more[2];
  if (!quick || NextToken(&at, more, sizeof more)) return UninstallInvalid;
  return UninstallQuick;
}
