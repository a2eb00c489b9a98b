// Shows the installer's windows at the screen's DPI and measures them from a second thread of the
// same process (a font handle means nothing in another process): the four wizard pages (the real
// wizard), the replace question (the real ConfirmReplace on a file that differs), the progress
// window with each phase line, and the message boxes (AlertUser with a long path, the examples
// page's warnings, the closing message). One line per window and per visible control:
//   window NAME W H                       its client area
//   control NAME ID CLASS KIND X Y W H TW TH PARENT "TEXT"
// with the control's rectangle in the window's client area, KIND one of text, push, check, edit,
// bitmap, icon, empty (an icon static without an icon, as a message box without one has), page,
// other, and TW x TH the room its text takes in the control's own font:
// for texts wrapped at the control's width (DrawText with DT_WORDBREAK, as a static draws), for
// buttons and check boxes on one line, for edits the font's line height. PARENT is "page" for
// the controls of a wizard page, "window" otherwise; then "order NAME|FIRST|SECOND|..." with the
// names Wine's oleacc gives the window's visible controls, in the order a screen reader reads
// them (a wizard page's controls where the page stands). Then "check SIZE" (the check box's glyph,
// SM_CXMENUCHECK) and, for the first page, the watermark's pixels as 32-bit rows into the file
// given as the only parameter ("watermark W H" names their size). "LOGPIXELSY N" comes first,
// "done" last; exit code 0, or 1 with "failed: WHY".
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>
#include <stdio.h>
#include <string.h>

#include "extract.h"
#include "resource.h"
#include "wizard.h"

namespace {

const char* PixelsFile;
const char ReplaceCaption[] = "Norvale Kestrix Replace File";

void Fail(const char* why) {
  printf("failed: %s\n", why);
  fflush(stdout);
  ExitProcess(1);
}

struct Search {
  const char* caption;  // null: the wizard's sheet
  HWND found;
};

BOOL CALLBACK FindWindowOfOurs(HWND window, LPARAM lParam) {
  Search* search = reinterpret_cast<Search*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char text[128];
  if (pid != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  if (search->caption ? GetWindowTextA(window, text, sizeof text) && lstrcmpA(text, search->caption) == 0
                      : GetDlgItem(window, 0x3024) != nullptr) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The visible window of this process with that caption (null: the wizard), within 10 s.
HWND WaitFor(const char* caption) {
  Search search = {caption, nullptr};
  for (int i = 0; i < 500 && !search.found; i++) {
    EnumWindows(FindWindowOfOurs, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(20);
  }
  if (!search.found) Fail(caption ? caption : "no wizard");
  return search.found;
}

void WaitGone(HWND window) {
  for (int i = 0; i < 500 && IsWindow(window) && IsWindowVisible(window); i++) Sleep(20);
  if (IsWindow(window) && IsWindowVisible(window)) Fail("a window stays open");
}

const char* Kind(HWND control, const char* cls, LONG style) {
  if (lstrcmpiA(cls, "#32770") == 0) return "page";
  if (lstrcmpiA(cls, "Edit") == 0) return "edit";
  if (lstrcmpiA(cls, "Static") == 0) {
    LONG type = style & SS_TYPEMASK;
    if (type == SS_BITMAP) return "bitmap";
    if (type == SS_ICON) return SendMessageA(control, STM_GETICON, 0, 0) ? "icon" : "empty";
    if (type <= SS_RIGHT) return "text";
    return "other";
  }
  if (lstrcmpiA(cls, "Button") == 0) {
    LONG type = style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) return "push";
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) return "check";
    return "other";
  }
  return "other";
}

// The room the control's text takes in its font.
void TextRoom(HWND control, const char* kind, const char* text, LONG style, int width, SIZE* room) {
  room->cx = room->cy = 0;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  RECT box = {0, 0, width, 0};
  if (lstrcmpA(kind, "text") == 0) {
    UINT flags = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | (style & SS_NOPREFIX ? DT_NOPREFIX : 0);
    DrawTextA(dc, text, -1, &box, flags);
    room->cx = box.right, room->cy = box.bottom;
  } else if (lstrcmpA(kind, "push") == 0 || lstrcmpA(kind, "check") == 0) {
    DrawTextA(dc, text, -1, &box, DT_CALCRECT | DT_SINGLELINE);
    room->cx = box.right, room->cy = box.bottom;
  } else if (lstrcmpA(kind, "edit") == 0) {
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    room->cy = metrics.tmHeight;
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
}

struct Measuring {
  const char* name;
  HWND window;
};

BOOL CALLBACK MeasureControl(HWND control, LPARAM lParam) {
  Measuring* m = reinterpret_cast<Measuring*>(lParam);
  if (!IsWindowVisible(control)) return TRUE;
  char cls[64], text[1024];
  GetClassNameA(control, cls, sizeof cls);
  LONG style = GetWindowLongA(control, GWL_STYLE);
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, m->window, reinterpret_cast<POINT*>(&r), 2);
  const char* kind = Kind(control, cls, style);
  GetWindowTextA(control, text, sizeof text);
  SIZE room;
  TextRoom(control, kind, text, style, r.right - r.left, &room);
  for (char* c = text; *c; c++)
    if (*c == '\n') *c = '|';  // one line per control
  printf("control %s %d %s %s %ld %ld %ld %ld %ld %ld %s \"%s\"\n", m->name, GetDlgCtrlID(control), cls, kind, r.left,
         r.top, r.right - r.left, r.bottom - r.top, room.cx, room.cy,
         GetParent(control) == m->window ? "window" : "page", text);
  return TRUE;
}

// The names a screen reader reads out, in its order: the accessible children of the window's
// client object that are visible windows, each named as its own client object names it; a child
// dialog (a wizard page) is read into. One line, "order NAME|first|second|...".
IAccessible* ClientObject(HWND window) {
  IAccessible* client = nullptr;
  if (AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&client)) != S_OK)
    return nullptr;
  return client;
}

void PrintNames(IAccessible* parent) {
  long count = 0;
  if (parent->get_accChildCount(&count) != S_OK || count <= 0 || count > 64) return;
  VARIANT children[64];
  long got = 0;
  if (FAILED(AccessibleChildren(parent, 0, count, children, &got))) return;
  for (long i = 0; i < got; i++) {
    HWND window = nullptr;
    if (children[i].vt == VT_DISPATCH && children[i].pdispVal) {
      IAccessible* child = nullptr;
      children[i].pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&child));
      if (child) {
        WindowFromAccessibleObject(child, &window);
        child->Release();
      }
    }
    VariantClear(&children[i]);
    if (!window || !IsWindowVisible(window)) continue;
    IAccessible* client = ClientObject(window);
    if (!client) continue;
    char cls[32];
    GetClassNameA(window, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0) {
      PrintNames(client);
    } else {
      VARIANT self;
      VariantInit(&self);
      self.vt = VT_I4;
      self.lVal = CHILDID_SELF;
      BSTR name = nullptr;
      char text[512] = "";
      if (client->get_accName(self, &name) == S_OK && name)
        WideCharToMultiByte(CP_ACP, 0, name, -1, text, sizeof text, nullptr, nullptr);
      if (name) SysFreeString(name);
      for (char* c = text; *c; c++)
        if (*c == '\n' || *c == '|') *c = ' ';
      printf("|%s", text);
    }
    client->Release();
  }
}

void PrintReadingOrder(const char* name, HWND window) {
  printf("order %s", name);
  IAccessible* client = ClientObject(window);
  if (client) {
    PrintNames(client);
    client->Release();
  }
  printf("\n");
}

void Measure(const char* name, HWND window) {
  RECT client;
  GetClientRect(window, &client);
  printf("window %s %ld %ld\n", name, client.right, client.bottom);
  Measuring m = {name, window};
  EnumChildWindows(window, MeasureControl, reinterpret_cast<LPARAM>(&m));
  PrintReadingOrder(name, window);
  fflush(stdout);
}

// The watermark as the page shows it, as 32-bit top-down rows.
void SaveWatermark(HWND page) {
  HBITMAP shown = reinterpret_cast<HBITMAP>(SendDlgItemMessageA(page, IDC_WATERMARK, STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP size;
  if (!shown || !GetObjectA(shown, sizeof size, &size)) Fail("the watermark shows no bitmap");
  static unsigned int pixels[1024 * 1024];
  if (size.bmWidth > 1024 || size.bmHeight > 1024) Fail("the watermark is too large");
  BITMAPINFO format;
  ZeroMemory(&format, sizeof format);
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size.bmWidth;
  format.bmiHeader.biHeight = -size.bmHeight;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  int rows = GetDIBits(screen, shown, 0, size.bmHeight, pixels, &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != size.bmHeight) Fail("GetDIBits");
  FILE* out = fopen(PixelsFile, "wb");
  size_t count = static_cast<size_t>(size.bmWidth) * size.bmHeight;
  if (!out || fwrite(pixels, 4, count, out) != count || fclose(out) != 0) Fail("cannot write the pixels");
  printf("watermark %ld %ld\n", size.bmWidth, size.bmHeight);
}

// A message box of ours: measured, then answered with OK.
void AnswerBox(const char* name) {
  HWND box = WaitFor(InstallerCaption);
  Measure(name, box);
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  WaitGone(box);
}

DWORD WINAPI Inspect(void*) {
  CoInitialize(nullptr);
  HWND sheet = WaitFor(nullptr);
  static const char* const pages[] = {"welcome", "directories", "examples", "ready"};
  for (int i = 0; i < 4; i++) {
    SendMessageA(sheet, PSM_SETCURSEL, i, 0);
    HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (i == 0) SaveWatermark(page);
    Measure(pages[i], sheet);
  }
  PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  WaitGone(sheet);

  HWND question = WaitFor(ReplaceCaption);
  Measure("replace", question);
  PostMessageA(question, WM_COMMAND, IDC_CONFIRM_NO, 0);
  WaitGone(question);

  static const char* const boxes[] = {"alert",          "warning-ide", "warning-vc", "warning-borland",
                                      "warning-watcom", "comspec",     "closing"};
  for (const char* name : boxes) AnswerBox(name);
  return 0;
}

INT_PTR CALLBACK ProgressProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

int NothingExists(const char*, const char*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: layout_probe OUT.bgrx\n");
    return 2;
  }
  PixelsFile = argv[1];
  SetInitialState();
  HDC screen = GetDC(nullptr);
  printf("LOGPIXELSY %d\n", GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  printf("check %d\n", GetSystemMetrics(SM_CXMENUCHECK));
  CloseHandle(CreateThread(nullptr, 0, Inspect, nullptr, 0, nullptr));
  RunWizard();

  // The replace question about a file whose content differs, with the lines it shows.
  static const char existing[] = "an older overview";
  static const unsigned char archived[] = "the overview of this release";
  HANDLE file = CreateFileA("Overview.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (file == INVALID_HANDLE_VALUE || !WriteFile(file, existing, sizeof existing - 1, &written, nullptr)) Fail("file");
  CloseHandle(file);
  if (ConfirmReplace("Overview.txt", archived, sizeof archived - 1) != 0) Fail("ConfirmReplace");

  HWND progress = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                     ProgressProc, 0);
  if (!progress) Fail("no progress window");
  ShowWindow(progress, SW_SHOW);
  static const char* const phases[] = {"Decompressing...", "Creating Directories...", "Copying Files...",
                                       "Creating Start Menu Folders..."};
  for (int i = 0; i < 4; i++) {
    SetDlgItemTextA(progress, IDC_PROGRESS_PHASE, phases[i]);
    char name[32];
    wsprintfA(name, "progress-%d", i + 1);
    Measure(name, progress);
  }
  DestroyWindow(progress);

  // The boxes: a warning as long as a message can be, with a long path, the examples page's
  // messages (every set chosen, no tool found, no COMSPEC), the closing message.
  static const char format[] = "Error creating installation directory %s, Win32 error code: %p";
  char path[PathBufferSize];
  lstrcpyA(path, "C:\\Program Files\\");
  while (lstrlenA(path) + 8 + (sizeof format - 5) + 8 <= MaxMessageLength) lstrcatA(path, "Kestrix\\");
  AlertUser(format, path, ERROR_ACCESS_DENIED);
  for (const ExampleSet& set : ExampleSets) InstallState.*set.Flag = 1;
  InstallState.IdeCommand[0] = InstallState.VcVarsPath[0] = '\0';
  InstallState.BorlandToolPath[0] = InstallState.WatcomEnvPath[0] = InstallState.ComSpec[0] = '\0';
  for (int set = SetIde; set <= SetWatcom; set++) {
    const char* warning = ExampleWarning(&InstallState, set, NothingExists);
    if (!warning) Fail("no warning");
    MessageBoxA(nullptr, warning, InstallerCaption, MB_OK | MB_SETFOREGROUND);
  }
  const char* dropped = ApplyComSpecRule(&InstallState);
  if (!dropped) Fail("no COMSPEC message");
  MessageBoxA(nullptr, dropped, InstallerCaption, MB_OK | MB_SETFOREGROUND);
  MessageBoxA(nullptr, "Norvale Kestrix Installation Complete", InstallerCaption, MB_OK | MB_SETFOREGROUND);
  printf("done\n");
  return 0;
}
