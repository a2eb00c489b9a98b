// The run's log: a plain text file of one line an event, written line by line as the run goes
// (no buffer of our own, so a killed run leaves every line written before it), each line with the
// time since the log was opened, which is the first thing a run does.
#include <windows.h>

#include "base.h"

namespace {

HANDLE RunLog;  // null: no log (zero-initialised, so the program carries no data section for it)
DWORD RunClockStart;
int LogWriteFailed;

}  // namespace

int OpenRunLog(const char* path) {
  RunClockStart = GetTickCount();
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  RunLog = file != INVALID_HANDLE_VALUE ? file : nullptr;
  return RunLog != nullptr;
}

void LogLine(const char* format, ...) {
  if (!RunLog) return;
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

namespace {

// Two digits, for the clock of the log's first line.
const char* TwoDigits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
  out[2] = '\0';
  return out;
}

}  // namespace

void StartRunLog(const char* path, const char* title) {
  if (!OpenRunLog(path)) {
    DWORD error = GetLastError();
    AlertUser("Cannot create log file %s, Win32 error code: %p", path, error);
    QuitInstaller(1);
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  char month[3], day[3], hour[3], minute[3], second[3];
  char moduleName[PathBufferSize];
  DWORD moduleLength = GetModuleFileNameA(nullptr, moduleName, sizeof moduleName);
  if (moduleLength >= sizeof moduleName) moduleName[0] = '\0';
  LogLine("%s, %s, run started %i-%s-%s %s:%s:%s local time", title, moduleName, now.wYear,
          TwoDigits(month, now.wMonth), TwoDigits(day, now.wDay), TwoDigits(hour, now.wHour),
          TwoDigits(minute, now.wMinute), TwoDigits(second, now.wSecond));
  LogLine("command line: %s", GetCommandLineA());
  OSVERSIONINFOA version;
  ZeroMemory(&version, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  LogLine("Windows %u.%u build %u %s, ANSI code page %u, OEM code page %u", version.dwMajorVersion,
          version.dwMinorVersion, version.dwBuildNumber, version.szCSDVersion, GetACP(), GetOEMCP());
  char start[PathBufferSize];
  DWORD startLength = GetCurrentDirectoryA(sizeof start, start);
  LogLine("start directory: %s", startLength > 0 && startLength < sizeof start ? start : "(too long)");
}
