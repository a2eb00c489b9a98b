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

// Both zero-initialised, so that a program carries no data section for them.
const char* BoxCaption;
unsigned CancelExitCode;

namespace {

// 1 after OK, 0 after Cancel. A message too long to show is replaced by "Internal: Error message
// too long", whose Cancel ends the run; after its OK the caller goes on as after an OK. The
// message and the answer go to the log. In a silent run nothing is shown: the message is logged
// as not shown, counted in SilentFailures, and the answer is OK.
int ShowAlert(const char* format, va_list values) {
  // FormatTextV reports the full length, so a text too long to show is recognised; the log still
  // gets as much of it as a log line holds.
  char message[LogLineSize];
  int length = FormatTextV(message, sizeof message, format, values);
  if (length > MaxMessageLength) {
    LogLine("message too long to show (%i characters): %s", length, message);
    AlertUser("Internal: Error message too long");
    return 1;
  }
  if (InstallState.SilentMode) {
    LogLine("message not shown: %s", message);
    InstallState.SilentFailures++;
    return 1;  // as after OK
  }
  LogLine("message shown: %s", message);
  int answer = MessageBoxA(nullptr, message, BoxCaption ? BoxCaption : InstallerCaption, MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND);
  LogLine(answer == IDCANCEL ? "answered Cancel" : "answered OK");
  return answer != IDCANCEL;
}

}  // namespace

void AlertUser(const char* format, ...) {
  va_list values;
  va_start(values, format);
  int ok = ShowAlert(format, values);
  va_end(values);
  if (!ok) QuitInstaller(CancelExitCode ? CancelExitCode : 1);
}

int AlertUserAnswer(const char* format, ...) {
  va_list values;
  va_start(values, format);
  int ok = ShowAlert(format, values);
  va_end(values);
  return ok;
}

int FileExistsIn(const char* directory, const char* name) {
  char path[PathBufferSize];
  int length = directory ? FormatText(path, sizeof path, "%s\\%s", directory, name)
                         : FormatText(path, sizeof path, "%s", name);
  // A joined path that does not fit names nothing we could have written.
  if (length >= static_cast<int>(sizeof path)) return 0;
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
