// Runs the real wizard and, from a second thread of the same process (a font handle means
// nothing in another process), reads back the font each page's heading (control 101) uses:
// the welcome page, the directories page and the ready page, one line each:
//   PAGE height H weight W face F rendered-height RH rendered-weight RW
// then cancels the wizard and prints "RunWizard N". The screen's LOGPIXELSY comes first.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include "wizard.h"

namespace {

HWND Sheet;

BOOL CALLBACK FindSheet(HWND window, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char name[64];
  if (pid == GetCurrentProcessId() && IsWindowVisible(window) && GetClassNameA(window, name, sizeof name) &&
      lstrcmpA(name, "#32770") == 0 && GetDlgItem(window, 0x3024)) {
    Sheet = window;
    return FALSE;
  }
  return TRUE;
}

void PrintHeading(const char* page) {
  HWND current = reinterpret_cast<HWND>(SendMessageA(Sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  HWND heading = GetDlgItem(current, 101);
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(heading, WM_GETFONT, 0, 0));
  LOGFONTA made;
  ZeroMemory(&made, sizeof made);
  if (!font || GetObjectA(font, sizeof made, &made) != sizeof made) {
    printf("%s no font\n", page);
    return;
  }
  HDC dc = GetDC(heading);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA metrics;
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(heading, dc);
  printf("%s height %ld weight %ld face %s rendered-height %ld rendered-weight %ld\n", page, made.lfHeight,
         made.lfWeight, made.lfFaceName, metrics.tmHeight, metrics.tmWeight);
}

DWORD WINAPI Inspect(void*) {
  for (int i = 0; i < 500 && !Sheet; i++) {
    EnumWindows(FindSheet, 0);
    if (!Sheet) Sleep(20);
  }
  if (!Sheet) {
    printf("no wizard\n");
    ExitProcess(2);
  }
  PrintHeading("welcome");
  SendMessageA(Sheet, PSM_SETCURSEL, 1, 0);
  PrintHeading("directories");
  SendMessageA(Sheet, PSM_SETCURSEL, 3, 0);
  PrintHeading("ready");
  fflush(stdout);
  PostMessageA(Sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  return 0;
}

}  // namespace

int main() {
  HDC screen = GetDC(nullptr);
  printf("LOGPIXELSY %d\n", GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  CloseHandle(CreateThread(nullptr, 0, Inspect, nullptr, 0, nullptr));
  int finished = RunWizard();
  printf("RunWizard %d\n", finished);
  return 0;
}
