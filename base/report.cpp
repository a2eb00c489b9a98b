// Message boxes, the exit, and the file-existence test.
#include <windows.h>

#include "base.h"

const char InstallerCaption[] = "Norvale Kestrix Installation";

[[noreturn]] void QuitInstaller(unsigned exitCode) {
  ExitProcess(exitCode);
  for (;;) {
  }
}

void AlertUser(const char* format, ...) {
  // FormatTextV reports the full length, so a cut text is recognised without showing it.
  char message[MaxMessageLength + 1];
  va_list values;
  va_start(values, format);
  int length = FormatTextV(message, sizeof message, format, values);
  va_end(values);
  if (length > MaxMessageLength) {
    AlertUser("Internal: Error message too long");
    return;
  }
  int answer = MessageBoxA(nullptr, message, InstallerCaption,
                           MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND);
  if (answer == IDCANCEL) QuitInstaller(1);
}

int FileExistsIn(const char* directory, const char* name) {
  char path[PathBufferSize];
  int length = directory ? FormatText(path, sizeof path, "%s\\%s", directory, name)
                         : FormatText(path, sizeof path, "%s", name);
  // A joined path that does not fit names nothing we could have written.
  if (length >= static_cast<int>(sizeof path)) return 0;
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
