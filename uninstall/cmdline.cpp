// The uninstall program's command line: nothing, "/quick" alone, or "/silent" with at most one
// "/log=FILE".
#include <string.h>

#include "uninstall.h"

namespace {

void Refuse(UninstallOptions* options, const char* parameter) {
  if (options->Command == UninstallInvalid) return;  // the first fault is the one told
  options->Command = UninstallInvalid;
  options->Refused = parameter;
}

}  // namespace

void ParseUninstallCommand(char* line, const char* moduleName, UninstallOptions* options) {
  options->Command = UninstallAsk;
  options->Silent = 0;
  options->LogFile = nullptr;
  options->Refused = nullptr;

  // The program's own token: the module path when the line begins with it byte for byte (a path
  // with blanks, unquoted), else up to the first blank, or the quoted text.
  char* cursor = line;
  size_t moduleLength = strlen(moduleName);
  if (moduleLength > 0 && strncmp(line, moduleName, moduleLength) == 0 &&
      (line[moduleLength] == ' ' || line[moduleLength] == '\t' || line[moduleLength] == '\0')) {
    cursor = line + moduleLength;
  } else {
    while (*cursor == ' ' || *cursor == '\t') cursor++;
    char end = ' ';
    if (*cursor == '"') {
      end = '"';
      cursor++;
    }
    while (*cursor && *cursor != end && !(end == ' ' && *cursor == '\t')) cursor++;
    if (*cursor == '"') cursor++;
  }
  while (*cursor == ' ' || *cursor == '\t') cursor++;

  const char* value = nullptr;
  char* first = NextParameter(&cursor);
  if (!first) return;
  if (IsNamedParameter(first, "quick", &value) && !value) {
    options->Command = UninstallQuick;
    if (char* more = NextParameter(&cursor)) Refuse(options, more);
    return;
  }
  if (!IsNamedParameter(first, "silent", &value) || value) return Refuse(options, first);
  options->Command = UninstallSilent;
  options->Silent = 1;
  // After a fault the rest is still read for /log=, so that the log can say what was refused.
  for (char* parameter; (parameter = NextParameter(&cursor)) != nullptr;) {
    if (!IsNamedParameter(parameter, "log", &value) || options->LogFile) {
      Refuse(options, parameter);
      continue;
    }
    if (!value || value[0] == '\0' || strlen(value) >= PathBufferSize)
      Refuse(options, parameter);
    else
      options->LogFile = value;
  }
}
