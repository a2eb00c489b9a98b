// The run's log: a plain text file of one line an event, written line by line as the run goes
// (no buffer of our own, so a killed run leaves every line written before it), each line with the
// time since the log was opened, which is the first thing a run does.
#include <windows.h>

#include "base.h"

namespace {

HANDLE RunLog = INVALID_HANDLE_VALUE;
DWORD RunClockStart;
int LogWriteFailed;

}  // namespace

int OpenRunLog(const char* path) {
  RunClockStart = GetTickCount();
  RunLog = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return RunLog != INVALID_HANDLE_VALUE;
}

void LogLine(const char* format, ...) {
  if (RunLog == INVALID_HANDLE_VALUE) return;
  char text[LogLineSize];
  va_list values;
  va_start(values, format);
  FormatTextV(text, sizeof text, format, values);
  va_end(values);
  char line[LogLineSize + 32];
  int length = FormatLogLine(line, sizeof line, GetTickCount() - RunClockStart, text);
  DWORD written = 0;
  if (WriteFile(RunLog, line, static_cast<DWORD>(length), &written, nullptr) && written == static_cast<DWORD>(length))
    return;
  // A log that has lost lines is a failure of the run it records; counted once.
  if (!LogWriteFailed && InstallState.SilentMode) InstallState.SilentFailures++;
  LogWriteFailed = 1;
}
