// Message boxes, the exit, and the file-existence test.
#include <windows.h>

#include "base.h"

const char InstallerCaption[] = "Norvale Kestrix Installation";

[[noreturn]] void QuitInstaller(unsigned exitCode) {
  LogLine("exit code %u", exitCode);
  ExitProcess(exitCode);
  for (;;) {
  }
}

void AlertUser(const char* format, ...) {
  // FormatTextV reports the full length, so a text too long to show is recognised; the log still
  // gets as much of it as a log line holds.
  char message[LogLineSize];
  va_list values;
  va_start(values, format);
  int length = FormatTextV(message, sizeof message, format, values);
  va_end(values);
  if (length > MaxMessageLength) {
    LogLine("message too long to show (%i characters): %s", length, message);
    AlertUser("Internal: Error message too long");
    return;
  }
  if (InstallState.SilentMode) {
    LogLine("message not shown: %s", message);
    InstallState.SilentFailures++;
    return;  // as after OK
  }
  LogLine("message shown: %s", message);
  int answer = MessageBoxA(nullptr, message, InstallerCaption,
                           MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND);
  LogLine(answer == IDCANCEL ? "answered Cancel" : "answered OK");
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
