// Windows for the robot's own tests; the first parameter picks them, the exit code tells what the
// robot did to them:
//   box     one OK/Cancel warning box: exit code 1 for OK, 2 for Cancel
//   twice   two boxes one after the other; exit code 0
//   dialog  dialog 100, focus on Cancel, no default button: OK gives 10, plus 1 when the check box
//           101 is set, plus 2 when the edit 102 reads "hello"; Cancel gives 2
//   wizard  two wizard pages: Finish gives 10 plus 1 when the check box 202 is set; Cancel gives 3
//   picture dialog 400, the bitmap WATERMRK in a bitmap control at its top left; Cancel gives 2
#include <windows.h>
#include <commctrl.h>
#include <string.h>

namespace {

int OptionChecked;

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetFocus(GetDlgItem(dialog, IDCANCEL));
    return FALSE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    char text[32];
    GetDlgItemTextA(dialog, 102, text, sizeof text);
    EndDialog(dialog, 10 + IsDlgButtonChecked(dialog, 101) + (strcmp(text, "hello") == 0 ? 2 : 0));
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 2);
    return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY) return FALSE;
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  HWND sheet = GetParent(page);
  bool first = GetDlgItem(page, 202) != nullptr;
  if (header->code == PSN_SETACTIVE)
    PostMessageA(sheet, PSM_SETWIZBUTTONS, 0, first ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_FINISH);
  if (header->code == PSN_WIZNEXT && first) OptionChecked = IsDlgButtonChecked(page, 202);
  return FALSE;
}

int RunWizard() {
  PROPSHEETPAGEA pages[2];
  ZeroMemory(pages, sizeof pages);
  for (int i = 0; i < 2; i++) {
    pages[i].dwSize = sizeof pages[i];
    pages[i].hInstance = GetModuleHandleA(nullptr);
    pages[i].pszTemplate = MAKEINTRESOURCEA(200 + 100 * i);
    pages[i].pfnDlgProc = PageProc;
  }
  PROPSHEETHEADERA header;
  ZeroMemory(&header, sizeof header);
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD;
  header.hInstance = pages[0].hInstance;
  header.pszCaption = "Fixture Wizard";
  header.nPages = 2;
  header.ppsp = pages;
  INT_PTR finished = PropertySheetA(&header);
  return finished > 0 ? 10 + OptionChecked : 3;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  InitCommonControls();
  if (strcmp(commandLine, "box") == 0)
    return MessageBoxA(nullptr, "line one\nline two", "Fixture Box", MB_OKCANCEL | MB_ICONWARNING);
  if (strcmp(commandLine, "twice") == 0) {
    MessageBoxA(nullptr, "first", "Fixture Box", MB_OK);
    MessageBoxA(nullptr, "second", "Fixture Box", MB_OK);
    return 0;
  }
  if (strcmp(commandLine, "dialog") == 0)
    return static_cast<int>(DialogBoxParamA(instance, MAKEINTRESOURCEA(100), nullptr, DialogProc, 0));
  if (strcmp(commandLine, "wizard") == 0) return RunWizard();
  // No window at all for a while, then exit code 7 (a silent run).
  if (strcmp(commandLine, "quiet") == 0) {
    Sleep(200);
    return 7;
  }
  // A hidden window that lives for half a second between two quiet spells: seen only by a watch
  // of the whole run (long enough to be seen also when a loaded machine lets the watch poll only
  // now and then; a 30 ms one was missed so).
  if (strcmp(commandLine, "flash") == 0) {
    Sleep(100);
    HWND hidden = CreateWindowExA(0, "STATIC", "Fixture Flash", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    Sleep(500);
    DestroyWindow(hidden);
    Sleep(100);
    return 0;
  }
  if (strcmp(commandLine, "picture") == 0)
    return static_cast<int>(DialogBoxParamA(instance, MAKEINTRESOURCEA(400), nullptr, DialogProc, 0));
  return 99;
}
