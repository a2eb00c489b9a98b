// The replace question: an existing file that differs from the archive data is described to the
// user, who keeps it, replaces it, replaces it and every later one, or ends the installation.
#include <string.h>
#include <windows.h>

#include "base.h"
#include "extract.h"
#include "payload.h"
#include "resource.h"

namespace {

// Shown in controls 106 and 108; rewritten before each dialog.
char OldFileLine[FileLineSize];
char NewFileLine[FileLineSize];

// Appends text at line[used], cut to fit; returns the new length.
size_t AppendBounded(char* line, size_t lineSize, size_t used, const char* text) {
  while (*text != '\0' && used + 1 < lineSize) line[used++] = *text++;
  line[used] = '\0';
  return used;
}

// Does the open existing file (of existingSize bytes) hold other bytes than data? Closes it.
// Equal sizes are compared in full through one heap buffer; a short read counts as a difference.
int ExistingFileDiffers(HANDLE file, DWORD existingSize, const char* path, const uint8_t* data, uint32_t size) {
  if (existingSize != size) {
    CloseHandle(file);
    return 1;
  }
  if (size == 0) {
    CloseHandle(file);
    return 0;
  }
  HANDLE heap = GetProcessHeap();
  void* buffer = HeapAlloc(heap, 0, size);
  if (buffer == nullptr) {
    AlertUser("Out of memory allocating %i bytes for file %s", size, path);
    QuitInstaller(1);
  }
  DWORD got = 0;
  BOOL ok = ReadFile(file, buffer, size, &got, nullptr);
  CloseHandle(file);
  int differs = !ok || got != size || memcmp(buffer, data, size) != 0;
  HeapFree(heap, 0, buffer);
  return differs;
}

INT_PTR CALLBACK ConfirmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetDlgItemTextA(dialog, IDC_CONFIRM_OLD, OldFileLine);
      SetDlgItemTextA(dialog, IDC_CONFIRM_NEW, NewFileLine);
      // "No" is the default, so that Enter answers with the focused button: the dialog manager
      // moves the default along with the focus between the push buttons.
      SendMessageA(dialog, DM_SETDEFID, IDC_CONFIRM_NO, 0);
      return TRUE;  // the dialog manager focuses the first tab stop, "No"
    case WM_COMMAND: {
      WORD id = LOWORD(wParam);
      if (HIWORD(wParam) == 0 && (id == IDCANCEL || (id >= IDC_CONFIRM_NO && id <= IDC_CONFIRM_ABORT))) {
        EndDialog(dialog, id);
        return TRUE;
      }
      return FALSE;
    }
    case WM_SYSCOMMAND:
      // The close box and Alt+F4 mean "Abort".
      if (wParam == SC_CLOSE) {
        EndDialog(dialog, IDC_CONFIRM_ABORT);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void DescribeFile(char* line, size_t lineSize, const char* path, uint32_t size, const SYSTEMTIME* time) {
  if (lineSize == 0) return;
  int length = FormatText(line, lineSize, "%s %i bytes ", path, size);
  size_t used = static_cast<size_t>(length) < lineSize ? static_cast<size_t>(length) : lineSize - 1;

  // The platform leaves a too small buffer's contents open: terminate both ourselves.
  char date[80];
  char clock[80];
  if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, time, nullptr, date, sizeof date) == 0) date[0] = '\0';
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, time, nullptr, clock, sizeof clock) == 0) clock[0] = '\0';
  date[sizeof date - 1] = '\0';
  clock[sizeof clock - 1] = '\0';
  used = AppendBounded(line, lineSize, used, date);
  used = AppendBounded(line, lineSize, used, " ");
  AppendBounded(line, lineSize, used, clock);
}

int ConfirmReplace(const char* path, const uint8_t* data, uint32_t size) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    LogLine("file failed: %s, existing file unreadable, Win32 error code: %p", path, error);
    AlertUser("Error reading existing file %s, Win32 error code: %p", path, error);
    return 0;
  }

  // The old line is made before the comparison, whatever it finds.
  DWORD existingSize = GetFileSize(file, nullptr);
  FILETIME lastWrite = {0, 0};
  FILETIME local = {0, 0};
  SYSTEMTIME time;
  memset(&time, 0, sizeof time);
  GetFileTime(file, nullptr, nullptr, &lastWrite);
  FileTimeToLocalFileTime(&lastWrite, &local);
  FileTimeToSystemTime(&local, &time);
  DescribeFile(OldFileLine, sizeof OldFileLine, path, existingSize, &time);

  if (!ExistingFileDiffers(file, existingSize, path, data, size)) {
    LogLine("file kept: %s (identical)", path);
    return 0;
  }
  // A silent run asks nobody: a different file stays, as "No" keeps it (/replace=all never gets
  // here: every file is then created over the existing one).
  if (InstallState.SilentMode) {
    LogLine("file kept: %s (differs, %u bytes against %u; /replace=no)", path, existingSize, size);
    return 0;
  }

  // The new file's time is ReleaseStamp as stored: no time-zone step.
  FILETIME stamp = {0, 0};
  DosDateTimeToFileTime(ReleaseStampDate, ReleaseStampTime, &stamp);
  memset(&time, 0, sizeof time);
  FileTimeToSystemTime(&stamp, &time);
  DescribeFile(NewFileLine, sizeof NewFileLine, path, size, &time);

  LogLine("replace question: %s / %s", OldFileLine, NewFileLine);
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_CONFIRM), nullptr, ConfirmProc, 0);
  switch (result) {
    case IDC_CONFIRM_NO:
      LogLine("file kept: %s (answered No)", path);
      return 0;
    case IDC_CONFIRM_YES:
      LogLine("answered Yes");
      return 1;
    case IDC_CONFIRM_YES_ALL:
      LogLine("answered Yes to All");
      InstallState.ReplaceAll = 1;
      return 1;
    case IDC_CONFIRM_ABORT:
    case IDCANCEL:
      LogLine("answered Abort");
      QuitInstaller(1);
    default:
      AlertUser("Invalid return value from IDD_CONFIRM, assuming NO");
      return 0;
  }
}
