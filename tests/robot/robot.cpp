// The window robot: starts one program, then drives and checks its windows step by step from a
// script (a file, or "-" for standard input). Only windows of the started process are looked at,
// so several robots can work in one Wine prefix at once. Every step has a deadline; a missed
// deadline or a failed check prints every window of the process and ends the robot with code 1.
// tests/robot/README.md describes the steps.
#include <windows.h>
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int TextSize = 4096;
const int MaxWindows = 512;

PROCESS_INFORMATION Target;  // the program under test, once started
HWND Current;                // the window of the last "window" step
DWORD DeadlineMs = 10000;
LARGE_INTEGER RobotStart;    // QueryPerformanceCounter when the robot started
char WorkDir[MAX_PATH];  // empty: the robot's own current directory
char Program[MAX_PATH];  // empty: the program is the command line's first token
int LineNumber;

// ---------------------------------------------------------------------------------------------
// Reading windows of the other process.

bool Started() { return Target.hProcess != nullptr; }

bool TargetEnded(DWORD* exitCode) {
  if (!Started() || WaitForSingleObject(Target.hProcess, 0) != WAIT_OBJECT_0) return false;
  GetExitCodeProcess(Target.hProcess, exitCode);
  return true;
}

struct WindowList {
  HWND items[MaxWindows];
  int count;
};

BOOL CALLBACK AddTargetWindow(HWND window, LPARAM list) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  WindowList* windows = reinterpret_cast<WindowList*>(list);
  if (pid == Target.dwProcessId && windows->count < MaxWindows) windows->items[windows->count++] = window;
  return TRUE;
}

BOOL CALLBACK AddChild(HWND window, LPARAM list) {
  WindowList* windows = reinterpret_cast<WindowList*>(list);
  if (windows->count < MaxWindows) windows->items[windows->count++] = window;
  return TRUE;
}

void TopWindows(WindowList* windows) {
  windows->count = 0;
  if (Started()) EnumWindows(AddTargetWindow, reinterpret_cast<LPARAM>(windows));
}

void Children(HWND parent, WindowList* windows) {
  windows->count = 0;
  EnumChildWindows(parent, AddChild, reinterpret_cast<LPARAM>(windows));
}

// A sent message, answered within the step's deadline: a loaded machine may keep the program
// from answering for seconds, which is no fault of the program. One whose thread has stopped
// taking messages (Wine: for 5 s) fails at once. False: not answered.
bool Asked(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
  DWORD_PTR result = 0;
  bool answered = SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, DeadlineMs, &result) != 0;
  *answer = answered ? static_cast<LRESULT>(result) : 0;
  return answered;
}

// The answer of a sent message, 0 when there was none.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer;
  Asked(window, message, wParam, lParam, &answer);
  return answer;
}

// A control's text through WM_GETTEXT (GetWindowTextA reads "" from another process's edit);
// the stored window text when the owner does not answer.
void ReadText(HWND window, char* text) {
  text[0] = '\0';
  LRESULT length;
  if (!Asked(window, WM_GETTEXT, TextSize, reinterpret_cast<LPARAM>(text), &length))
    GetWindowTextA(window, text, TextSize);
  text[TextSize - 1] = '\0';
}

// Texts are compared and printed on one line: a line break reads as \n, a tab as \t.
void OneLine(const char* text, char* out) {
  int n = 0;
  for (const char* p = text; *p && n < TextSize - 3; p++) {
    if (*p == '\r' && p[1] == '\n') continue;
    if (*p == '\r' || *p == '\n' || *p == '\t') {
      out[n++] = '\\';
      out[n++] = *p == '\t' ? 't' : 'n';
    } else {
      out[n++] = *p;
    }
  }
  out[n] = '\0';
}

void ReadLine(HWND window, char* text) {
  char raw[TextSize];
  ReadText(window, raw);
  OneLine(raw, text);
}

void ClassOf(HWND window, char* name) {
  if (!GetClassNameA(window, name, 64)) lstrcpyA(name, "?");
}

int Depth(HWND window, HWND top) {
  int depth = 0;
  for (HWND w = window; w && w != top; w = GetParent(w)) depth++;
  return depth;
}

// The log of what a window says: its caption and the texts of its visible controls.
void PrintTexts(const char* what, HWND window) {
  char text[TextSize];
  GetWindowTextA(window, text, TextSize);
  printf("%s \"%s\"\n", what, text);
  WindowList controls;
  Children(window, &controls);
  for (int i = 0; i < controls.count; i++) {
    HWND control = controls.items[i];
    if (!IsWindowVisible(control)) continue;
    char name[64];
    ReadLine(control, text);
    if (!text[0]) continue;
    ClassOf(control, name);
    printf("  %d %s \"%s\"\n", GetDlgCtrlID(control), name, text);
  }
}

// Everything the process shows or hides, for the failure report.
void DumpWindows() {
  WindowList tops;
  TopWindows(&tops);
  printf("windows of process %lu: %d\n", Target.dwProcessId, tops.count);
  for (int t = 0; t < tops.count; t++) {
    HWND top = tops.items[t];
    char text[TextSize], name[64];
    GetWindowTextA(top, text, TextSize);
    ClassOf(top, name);
    printf("- window %p class %s %s style %08lX \"%s\"%s\n", static_cast<void*>(top), name,
           IsWindowVisible(top) ? "visible" : "hidden", GetWindowLongA(top, GWL_STYLE), text,
           top == Current ? " (current)" : "");
    WindowList controls;
    Children(top, &controls);
    for (int i = 0; i < controls.count; i++) {
      HWND control = controls.items[i];
      ClassOf(control, name);
      ReadLine(control, text);
      printf("  %*s%d class %s %s%s style %08lX \"%s\"\n", 2 * (Depth(control, top) - 1), "",
             GetDlgCtrlID(control), name, IsWindowVisible(control) ? "visible" : "hidden",
             IsWindowEnabled(control) ? "" : " disabled", GetWindowLongA(control, GWL_STYLE), text);
    }
  }
  fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// Failing and waiting.

void ForgetOwnDesktop();

[[noreturn]] void Fail(const char* format, ...) {
  printf("FAILED at line %d: ", LineNumber);
  va_list values;
  va_start(values, format);
  vprintf(format, values);
  va_end(values);
  printf("\n");
  DWORD code;
  if (TargetEnded(&code))
    printf("the process has ended with exit code %lu\n", code);
  else if (Started())
    DumpWindows();
  if (Started()) TerminateProcess(Target.hProcess, 99);
  ForgetOwnDesktop();
  fflush(stdout);
  exit(1);
}

// Polls ready() every 20 ms until it holds or the deadline passes. A step that needs windows
// also gives up once the process has ended.
template <class Ready>
bool Poll(Ready ready) {
  DWORD start = GetTickCount();
  for (;;) {
    if (ready()) return true;
    DWORD code;
    if (TargetEnded(&code)) return ready();
    if (GetTickCount() - start > DeadlineMs) return false;
    Sleep(20);
  }
}

// Which windows of a caption a step looks for: any, only message boxes (a window with a box's
// text static, id 0xFFFF), or only windows that are not message boxes.
enum WindowKind { AnyWindow, MessageBoxOnly, NoMessageBox };

// A visible top-level window with this caption and of this kind, so that a box is told apart from
// another window of its caption.
HWND FindTopWindow(const char* caption, WindowKind kind = AnyWindow) {
  WindowList tops;
  TopWindows(&tops);
  for (int i = 0; i < tops.count; i++) {
    char text[TextSize];
    GetWindowTextA(tops.items[i], text, TextSize);
    bool box = GetDlgItem(tops.items[i], 0xFFFF) != nullptr;
    if (IsWindowVisible(tops.items[i]) && strcmp(text, caption) == 0 &&
        (kind == AnyWindow || box == (kind == MessageBoxOnly)))
      return tops.items[i];
  }
  return nullptr;
}

void NeedCurrent() {
  if (!Current || !IsWindow(Current)) Fail("no current window (use \"window CAPTION\" first)");
}

bool ParseNumber(const char* text, int* value) {
  char* end;
  long number = strtol(text, &end, 0);
  if (end == text || *end != '\0') return false;
  *value = static_cast<int>(number);
  return true;
}

int ParseId(const char* text) {
  int id;
  if (!ParseNumber(text, &id)) Fail("not a control id: %s", text);
  return id;
}

// A control of the current window by id; a visible one is preferred, since a property sheet
// keeps the controls of its other pages as hidden children.
HWND FindControl(int id) {
  WindowList controls;
  Children(Current, &controls);
  HWND hidden = nullptr;
  for (int i = 0; i < controls.count; i++) {
    if (GetDlgCtrlID(controls.items[i]) != id) continue;
    if (IsWindowVisible(controls.items[i])) return controls.items[i];
    if (!hidden) hidden = controls.items[i];
  }
  return hidden;
}

// A visible control whose text equals label, with or without its "&" mnemonic marks.
HWND FindControlByText(const char* label) {
  WindowList controls;
  Children(Current, &controls);
  for (int i = 0; i < controls.count; i++) {
    if (!IsWindowVisible(controls.items[i])) continue;
    char text[TextSize], plain[TextSize];
    ReadLine(controls.items[i], text);
    int n = 0;
    for (const char* p = text; *p; p++)
      if (*p != '&') plain[n++] = *p;
    plain[n] = '\0';
    if (strcmp(text, label) == 0 || strcmp(plain, label) == 0) return controls.items[i];
  }
  return nullptr;
}

// The control named by id or by text, once it is visible and enabled.
HWND WaitForUsableControl(const char* name) {
  NeedCurrent();
  int id;
  bool byId = ParseNumber(name, &id);
  HWND control = nullptr;
  auto usable = [&] {
    control = byId ? FindControl(id) : FindControlByText(name);
    return control && IsWindowVisible(control) && IsWindowEnabled(control);
  };
  if (!Poll(usable)) Fail(control ? "control %s is not visible and enabled" : "no control %s", name);
  return control;
}

// The visible page of a property sheet: a visible dialog child of the current window.
HWND VisiblePage() {
  WindowList controls;
  Children(Current, &controls);
  for (int i = 0; i < controls.count; i++) {
    char name[64];
    ClassOf(controls.items[i], name);
    if (GetParent(controls.items[i]) == Current && strcmp(name, "#32770") == 0 &&
        IsWindowVisible(controls.items[i]))
      return controls.items[i];
  }
  return nullptr;
}

// The window that has the keyboard focus in the current window's thread, if it is in the current
// window (a thread has none while another of the desktop's windows is active).
HWND FocusInCurrent() {
  GUITHREADINFO info;
  info.cbSize = sizeof info;
  DWORD thread = GetWindowThreadProcessId(Current, nullptr);
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus &&
      (info.hwndFocus == Current || IsChild(Current, info.hwndFocus)))
    return info.hwndFocus;
  return nullptr;
}

bool IsDefaultButton(HWND control) {
  char name[64];
  ClassOf(control, name);
  return lstrcmpiA(name, "Button") == 0 && IsWindowVisible(control) &&
         (GetWindowLongA(control, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

// ---------------------------------------------------------------------------------------------
// Steps.

// Focus lives per desktop: on the shared one, every new window of a parallel test takes the
// foreground, and the window it deactivates has no focus until activated again. A script that
// checks the focus or types keys therefore runs its program on a desktop of its own (a virtual
// desktop: Wine's explorer draws it, at some 0.2 s of start-up), which the robot's thread enters
// too, so that it sees the program's windows. The robot makes the desktop's window itself, before
// the program starts: Wine starts an explorer for each new desktop and waits for it, which takes
// seconds when many desktops start at once; charged to the program, that wait would eat the
// first step's deadline. The name has the start time beside the process id, as Wine hands out a
// freed id again while the old desktop may still be closing.
bool OwnDesktop;
char DesktopName[64];
const char DesktopSizes[] = "Software\\Wine\\Explorer\\Desktops";

const char* EnterOwnDesktop() {
  wsprintfA(DesktopName, "kxrobot-%lu-%lu", GetCurrentProcessId(), GetTickCount());
  HKEY key;  // a size makes it a virtual desktop, whose windows keep their focus when another has it
  if (RegCreateKeyExA(HKEY_CURRENT_USER, DesktopSizes, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(key, DesktopName, 0, REG_SZ, reinterpret_cast<const BYTE*>("800x600"), 8);
    RegCloseKey(key);
  }
  HDESK desktop = CreateDesktopA(DesktopName, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desktop || !SetThreadDesktop(desktop))
    Fail("cannot enter a desktop of its own: error %lu", GetLastError());
  if (!GetDesktopWindow()) Fail("the desktop %s has no window", DesktopName);
  return DesktopName;
}

void ForgetOwnDesktop() {
  HKEY key;
  if (DesktopName[0] &&
      RegOpenKeyExA(HKEY_CURRENT_USER, DesktopSizes, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, DesktopName);
    RegCloseKey(key);
  }
}

void StepStart(const char* commandLine) {
  if (Started()) Fail("a program is already started");
  static char line[32768];
  lstrcpynA(line, commandLine, sizeof line);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  if (OwnDesktop) startup.lpDesktop = const_cast<char*>(EnterOwnDesktop());
  // Without a program name Wine puts double quotes around an unquoted program path with blanks
  // in the command line the program sees; with one the line passes unchanged.
  if (!CreateProcessA(Program[0] ? Program : nullptr, line, nullptr, nullptr, FALSE, 0, nullptr,
                      WorkDir[0] ? WorkDir : nullptr, &startup, &Target)) {
    Target.hProcess = nullptr;
    Fail("CreateProcessA failed with error %lu", GetLastError());
  }
  if (OwnDesktop) printf("desktop %s\n", DesktopName);
  printf("start %s\n", commandLine);
}

// The windows the script has met: visible when a window step found its window. The exit step
// lets these close; any other window showing up then is unexpected, even one that appeared
// before the step began (the program may be quicker than the robot between two steps).
WindowList Met;

void MeetVisibleWindows() {
  WindowList tops;
  TopWindows(&tops);
  for (int i = 0; i < tops.count; i++) {
    bool known = false;
    for (int j = 0; j < Met.count; j++) known |= Met.items[j] == tops.items[i];
    if (!known && IsWindowVisible(tops.items[i]) && Met.count < MaxWindows) Met.items[Met.count++] = tops.items[i];
  }
}

void StepWindow(const char* caption, WindowKind kind) {
  HWND found = nullptr;
  if (!Poll([&] { return (found = FindTopWindow(caption, kind)) != nullptr; }))
    Fail(kind == MessageBoxOnly ? "no visible message box \"%s\""
         : kind == NoMessageBox ? "no visible window \"%s\" other than a message box"
                                : "no visible window \"%s\"",
         caption);
  Current = found;
  MeetVisibleWindows();
  PrintTexts("window", Current);
}

void StepPage(const char* title) {
  NeedCurrent();
  HWND page = nullptr;
  char text[TextSize] = "";
  auto shown = [&] {
    page = VisiblePage();
    if (page) GetWindowTextA(page, text, TextSize);
    return page && strcmp(text, title) == 0;
  };
  if (!Poll(shown)) Fail("the visible page is not \"%s\"", title);
  PrintTexts("page", page);
}

// expect ID = TEXT | ID ~ TEXT | ID checked|unchecked|enabled|disabled|visible|hidden|icon
//        focus ID | default ID | nodefault
void StepExpect(char* args) {
  NeedCurrent();
  char step[TextSize];
  lstrcpynA(step, args, sizeof step);
  char* rest = args;
  while (*rest && *rest != ' ') rest++;
  if (*rest) *rest++ = '\0';
  char* subject = args;
  char reason[TextSize + 200] = "";

  if (strcmp(subject, "nodefault") == 0) {
    auto none = [&] {
      WindowList controls;
      Children(Current, &controls);
      for (int i = 0; i < controls.count; i++)
        if (IsDefaultButton(controls.items[i])) {
          snprintf(reason, sizeof reason, "button %d has BS_DEFPUSHBUTTON", GetDlgCtrlID(controls.items[i]));
          return false;
        }
      return true;
    };
    if (!Poll(none)) Fail("%s", reason);
  } else if (strcmp(subject, "default") == 0) {
    int id = ParseId(rest);
    if (!Poll([&] {
          HWND control = FindControl(id);
          return control && IsDefaultButton(control);
        }))
      Fail("button %s is not the default push button", rest);
  } else if (strcmp(subject, "focus") == 0) {
    int id = ParseId(rest);
    auto focused = [&] {
      HWND focus = FocusInCurrent();
      char name[64] = "none";
      if (focus) ClassOf(focus, name);
      snprintf(reason, sizeof reason, "the focus is on %d (%s), not on %d", focus ? GetDlgCtrlID(focus) : 0,
               name, id);
      return focus && GetDlgCtrlID(focus) == id;
    };
    if (!Poll(focused)) Fail("%s", reason);
  } else {
    int id = ParseId(subject);
    char* how = rest;
    char* value = how;
    while (*value && *value != ' ') value++;
    if (*value) *value++ = '\0';
    auto holds = [&] {
      HWND control = FindControl(id);
      auto showsIcon = [&] {
        return (GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && Ask(control, STM_GETICON, 0, 0);
      };
      if (strcmp(how, "absent") == 0) {
        snprintf(reason, sizeof reason, "control %d is there", id);
        return control == nullptr;
      }
      if (strcmp(how, "noicon") == 0) {  // a box without an icon may still have its empty icon static
        snprintf(reason, sizeof reason, "control %d shows an icon", id);
        return control == nullptr || !showsIcon();
      }
      if (!control) {
        snprintf(reason, sizeof reason, "no control %d", id);
        return false;
      }
      char text[TextSize];
      ReadLine(control, text);
      snprintf(reason, sizeof reason, "control %d reads \"%s\"", id, text);
      if (strcmp(how, "=") == 0) return strcmp(text, value) == 0;
      if (strcmp(how, "~") == 0) return strstr(text, value) != nullptr;
      LRESULT check;  // an unanswered question is no state: not even "unchecked"
      if (strcmp(how, "checked") == 0) return Asked(control, BM_GETCHECK, 0, 0, &check) && check == BST_CHECKED;
      if (strcmp(how, "unchecked") == 0) return Asked(control, BM_GETCHECK, 0, 0, &check) && check == BST_UNCHECKED;
      if (strcmp(how, "enabled") == 0) return IsWindowEnabled(control) != 0;
      if (strcmp(how, "disabled") == 0) return IsWindowEnabled(control) == 0;
      if (strcmp(how, "visible") == 0) return IsWindowVisible(control) != 0;
      if (strcmp(how, "hidden") == 0) return IsWindowVisible(control) == 0;
      if (strcmp(how, "icon") == 0) return showsIcon();  // which icon cannot be told from another process
      Fail("unknown check: %s", how);
    };
    if (!Poll(holds)) Fail("%s; expected %s %s", reason, how, value);
  }
  printf("expect %s ok\n", step);
}

void StepPress(const char* name) {
  HWND button = WaitForUsableControl(name);
  // Posted: a sent click would block while the window it opens runs its modal loop.
  PostMessageA(button, BM_CLICK, 0, 0);
  printf("press %s\n", name);
}

void StepWizard(const char* button) {
  static const struct {
    const char* name;
    const char* id;
  } buttons[] = {{"back", "0x3023"}, {"next", "0x3024"}, {"finish", "0x3025"}, {"cancel", "2"}};
  for (const auto& b : buttons)
    if (strcmp(button, b.name) == 0) {
      StepPress(b.id);
      return;
    }
  Fail("unknown wizard button: %s (back, next, finish, cancel)", button);
}

// Keys are posted to the focused control, where the window's own message loop (IsDialogMessage
// in a dialog) sees them as it would see typed keys.
void StepKey(const char* name) {
  NeedCurrent();
  static const struct {
    const char* name;
    UINT key;
    bool alt;
  } keys[] = {{"escape", VK_ESCAPE, false},
              {"enter", VK_RETURN, false},
              {"space", VK_SPACE, false},
              {"tab", VK_TAB, false},
              {"alt+f4", VK_F4, true}};
  for (const auto& k : keys) {
    if (lstrcmpiA(name, k.name) != 0) continue;
    HWND target = nullptr;
    if (!Poll([&] { return (target = FocusInCurrent()) != nullptr; }))
      Fail("the current window has no focus");
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(k.key, 0)) << 16;
    LPARAM alt = k.alt ? (KF_ALTDOWN << 16) : 0;
    PostMessageA(target, k.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, k.key, 1 | scan | alt);
    PostMessageA(target, k.alt ? WM_SYSKEYUP : WM_KEYUP, k.key, 1 | scan | alt | 0xC0000000);
    printf("key %s\n", name);
    return;
  }
  Fail("unknown key: %s (escape, enter, space, tab, alt+f4)", name);
}

// xkeys KEYS, xtype TEXT: real key events, typed on the X display by the test's driver
// (xdotool key KEYS, in xdotool's key names; xdotool type TEXT), for what posted keys cannot show:
// which window and control the system gives them to. The robot writes the request into xkeys.txt
// in its own current directory and waits until the driver has typed it and removed the file; a
// driver that could not type it leaves its reason in xkeys.failed. A waiting step after it sees
// what the keys did. The request's lines: "key" or "type"; the X window of the current window; the
// step's deadline in milliseconds; the keys or the text. The driver types once that X window has
// the input focus, and gives it the focus when it has not, as a window manager gives it to the
// window activated: without one, Wine asks X for the focus itself, and X at times keeps it on a
// window that is closing or closed (keys typed there are lost) or ignores the request.
const char KeyRequest[] = "xkeys.txt";
const char KeyFailure[] = "xkeys.failed";
const char XWindowProperty[] = "__wine_x11_whole_window";  // Wine's X11 driver keeps it on each window

void StepXKeys(const char* mode, const char* keys) {
  NeedCurrent();
  unsigned long xWindow = static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(GetPropA(Current, XWindowProperty)));
  if (!xWindow) Fail("the current window has no X window");
  DeleteFileA(KeyFailure);
  const char pending[] = "xkeys.tmp";
  FILE* out = fopen(pending, "wb");
  bool written = out && fprintf(out, "%s\n%lu\n%lu\n%s", mode, xWindow, DeadlineMs, keys) >= 0;
  if (out && fclose(out) != 0) written = false;
  // Renamed into place, so that the driver never reads a half-written request.
  if (!written || !MoveFileExA(pending, KeyRequest, MOVEFILE_REPLACE_EXISTING))
    Fail("cannot write %s: error %lu", KeyRequest, GetLastError());
  // The driver may wait for the focus as long as the step may, then types.
  DWORD start = GetTickCount();
  while (GetFileAttributesA(KeyRequest) != INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start > 2 * DeadlineMs) {
      DeleteFileA(KeyRequest);
      Fail("no driver typed %s (is the robot run by a key driver?)", keys);
    }
    Sleep(20);
  }
  FILE* failed = fopen(KeyFailure, "rb");
  if (failed) {
    char reason[TextSize] = "";
    size_t length = fread(reason, 1, sizeof reason - 1, failed);
    reason[length] = '\0';
    fclose(failed);
    DeleteFileA(KeyFailure);
    Fail("the driver could not type %s: %s", keys, reason);
  }
  printf("x%s %s\n", mode, keys);
}

void StepClose() {
  NeedCurrent();
  PostMessageA(Current, WM_SYSCOMMAND, SC_CLOSE, 0);
  printf("close\n");
}

void StepCheck(char* args) {
  char* state = args;
  while (*state && *state != ' ') state++;
  if (*state) *state++ = '\0';
  if (strcmp(state, "on") != 0 && strcmp(state, "off") != 0) Fail("check ID on|off, not: %s", state);
  HWND box = WaitForUsableControl(args);
  LRESULT result;
  WPARAM check = strcmp(state, "on") == 0 ? BST_CHECKED : BST_UNCHECKED;
  if (!Asked(box, BM_SETCHECK, check, 0, &result))
    Fail("BM_SETCHECK to control %s was not answered", args);
  printf("check %s %s\n", args, state);
}

void StepSetText(char* args) {
  char* text = args;
  while (*text && *text != ' ') text++;
  if (*text) *text++ = '\0';
  HWND edit = WaitForUsableControl(args);
  LRESULT result;
  if (!Asked(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), &result))
    Fail("WM_SETTEXT to control %s was not answered", args);
  printf("settext %s %s\n", args, text);
}

// A block of memory in the program under test, for messages whose argument is a pointer.
struct RemoteBlock {
  void* address;
  explicit RemoteBlock(size_t size)
      : address(VirtualAllocEx(Target.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
    if (!address) Fail("VirtualAllocEx failed with error %lu", GetLastError());
  }
  ~RemoteBlock() { VirtualFreeEx(Target.hProcess, address, 0, MEM_RELEASE); }
  void Write(size_t offset, const void* data, size_t size) {
    if (!WriteProcessMemory(Target.hProcess, static_cast<char*>(address) + offset, data, size, nullptr))
      Fail("WriteProcessMemory failed with error %lu", GetLastError());
  }
  void Read(size_t offset, void* data, size_t size) {
    if (!ReadProcessMemory(Target.hProcess, static_cast<char*>(address) + offset, data, size, nullptr))
      Fail("ReadProcessMemory failed with error %lu", GetLastError());
  }
  char* At(size_t offset) { return static_cast<char*>(address) + offset; }
};

const int BrowserTree = 0x3741;

void TreeItemText(HWND tree, HTREEITEM item, char* text);

// The text of the folder browser tree's selected item, or false when nothing is selected.
bool SelectedFolder(HWND tree, char* text) {
  HTREEITEM item = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return false;
  TreeItemText(tree, item, text);
  return true;
}

// The text of a tree item, read through a block in the program's memory.
void TreeItemText(HWND tree, HTREEITEM item, char* text) {
  RemoteBlock block(sizeof(TVITEMA) + MAX_PATH);
  TVITEMA query;
  ZeroMemory(&query, sizeof query);
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = block.At(sizeof query);
  query.cchTextMax = MAX_PATH;
  block.Write(0, &query, sizeof query);
  char zero = 0;
  block.Write(sizeof query, &zero, 1);
  Ask(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(block.address));
  block.Read(sizeof query, text, MAX_PATH);
  text[MAX_PATH - 1] = '\0';
}

// browseitem NAME: selects the folder browser's root item or one of its children by its text
// (for folders that have no path, such as My Computer).
void StepBrowseItem(const char* name) {
  NeedCurrent();
  HWND tree = FindControl(BrowserTree);
  if (!tree) Fail("the current window is not a folder browser (no tree %d)", BrowserTree);
  HTREEITEM found = nullptr;
  auto lookup = [&] {
    HTREEITEM root = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    char text[MAX_PATH];
    for (HTREEITEM item = root; item && !found;
         item = reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, item == root ? TVGN_CHILD : TVGN_NEXT,
                                                reinterpret_cast<LPARAM>(item)))) {
      TreeItemText(tree, item, text);
      if (strcmp(text, name) == 0) found = item;
    }
    return found != nullptr;
  };
  if (!Poll(lookup)) Fail("no item \"%s\" at the top of the tree", name);
  Ask(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found));
  char selected[MAX_PATH] = "";
  if (!Poll([&] { return SelectedFolder(tree, selected) && strcmp(selected, name) == 0; }))
    Fail("the tree did not select \"%s\"", name);
  printf("browseitem %s\n", name);
}

// browse WINPATH: selects a folder by its path in the current window, a folder browser
// (BFFM_SETSELECTIONA with the path in the program's memory), and waits until the tree shows a
// selection.
void StepBrowse(const char* path) {
  NeedCurrent();
  HWND tree = FindControl(BrowserTree);
  if (!tree) Fail("the current window is not a folder browser (no tree %d)", BrowserTree);
  size_t size = strlen(path) + 1;
  RemoteBlock block(size);
  block.Write(0, path, size);
  // The browser fills its tree after it shows: until then a selection does not take, so the
  // message is sent again until the tree has one. Expanding the tree down to the folder may take
  // a while on a loaded machine: each send waits for its answer.
  char selected[MAX_PATH] = "";
  auto select = [&] {
    if (SelectedFolder(tree, selected)) return true;
    DWORD_PTR result;
    SendMessageTimeoutA(Current, WM_USER + 102, TRUE, reinterpret_cast<LPARAM>(block.address), SMTO_ABORTIFHUNG,
                        DeadlineMs, &result);
    return SelectedFolder(tree, selected);
  };
  if (!Poll(select))
    Fail("nothing is selected in the tree (%d items)", static_cast<int>(Ask(tree, TVM_GETCOUNT, 0, 0)));
  printf("browse %s: selected \"%s\"\n", path, selected);
}

void StepGone() {
  // A window destroyed before this step (its process may end right after the press) is gone too.
  if (!Current) Fail("no current window (use \"window CAPTION\" first)");
  HWND window = Current;
  if (!Poll([&] { return !IsWindow(window) || !IsWindowVisible(window); }))
    Fail("the current window is still there");
  Current = nullptr;
  printf("gone\n");
}

// Waits for the process to end; a window visible meanwhile that no window step has met is a
// question nobody expected. The windows met may still be closing.
void StepExit(const char* expected) {
  int code;
  if (!ParseNumber(expected, &code)) Fail("exit N, not: %s", expected);
  if (!Started()) Fail("no program started");
  const WindowList& before = Met;

  HWND unexpected = nullptr;
  DWORD exitCode = 0;
  auto ended = [&] {
    if (TargetEnded(&exitCode)) return true;
    WindowList now;
    TopWindows(&now);
    for (int i = 0; i < now.count && !unexpected; i++) {
      bool known = false;
      for (int j = 0; j < before.count; j++) known |= now.items[i] == before.items[j];
      if (!known && IsWindowVisible(now.items[i])) unexpected = now.items[i];
    }
    return unexpected != nullptr;
  };
  if (!Poll(ended)) Fail("the process did not end");
  if (unexpected) {
    Current = unexpected;
    PrintTexts("window", unexpected);
    Fail("an unexpected window appeared instead of the exit");
  }
  printf("exit %lu\n", exitCode);
  if (exitCode != static_cast<DWORD>(code)) Fail("the exit code is not %s", expected);
}

// The hidden windows that the system makes for a program that shows nothing: COM's apartment
// window (a message-only window on Windows, a hidden top-level one under Wine) and the input
// method's window of a thread that has one.
bool IsSystemHelperWindow(HWND window) {
  char name[64];
  if (!GetClassNameA(window, name, sizeof name)) return !IsWindow(window);  // destroyed meanwhile
  return !IsWindowVisible(window) && (strcmp(name, "OleMainThreadWndClass") == 0 || strcmp(name, "IME") == 0);
}

// windowless N: the program must end with exit code N without ever having a top-level window,
// visible or hidden (a hidden dialog is a window all the same), other than the system's helper
// windows. Polled every millisecond, so that even a window that is made and destroyed between two
// steps of the program is seen unless it lives for less than about a millisecond; how many polls
// were made is logged.
void StepWindowless(const char* expected) {
  int code;
  if (!ParseNumber(expected, &code)) Fail("windowless N, not: %s", expected);
  if (!Started()) Fail("no program started");
  DWORD start = GetTickCount();
  DWORD exitCode = 0;
  long polls = 0;
  for (;;) {
    bool ended = TargetEnded(&exitCode);
    WindowList now;
    TopWindows(&now);
    polls++;
    for (int i = 0; i < now.count; i++) {
      if (IsSystemHelperWindow(now.items[i])) continue;
      Current = now.items[i];
      char name[64];
      ClassOf(Current, name);
      PrintTexts("window", Current);
      Fail("a window of the program appeared: class %s, %s", name, IsWindowVisible(Current) ? "visible" : "hidden");
    }
    if (ended) break;
    if (GetTickCount() - start > DeadlineMs) Fail("the process did not end");
    Sleep(1);
  }
  printf("windowless, %ld polls\n", polls);
  printf("exit %lu\n", exitCode);
  if (exitCode != static_cast<DWORD>(code)) Fail("the exit code is not %s", expected);
}

// shot FILE: the screen's pixels where the current window stands (what a user sees there, a window
// in front of it included), once two captures 100 ms apart agree, so that the window has finished
// painting; written as a 24-bit bottom-up .bmp.
struct Capture {
  HDC dc;
  HBITMAP bitmap;
  unsigned char* bits;
};

bool Grab(Capture* capture, HDC screen, const RECT& box) {
  BITMAPINFO format;
  ZeroMemory(&format, sizeof format);
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = box.right - box.left;
  format.bmiHeader.biHeight = box.bottom - box.top;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 24;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  capture->dc = CreateCompatibleDC(screen);
  capture->bitmap = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  capture->bits = static_cast<unsigned char*>(bits);
  if (!capture->dc || !capture->bitmap) return false;
  SelectObject(capture->dc, capture->bitmap);
  return BitBlt(capture->dc, 0, 0, format.bmiHeader.biWidth, format.bmiHeader.biHeight, screen, box.left,
                box.top, SRCCOPY) != 0;
}

void Release(Capture* capture) {
  if (capture->dc) DeleteDC(capture->dc);
  if (capture->bitmap) DeleteObject(capture->bitmap);
  ZeroMemory(capture, sizeof *capture);
}

void StepShot(const char* path) {
  NeedCurrent();
  Ask(Current, WM_NULL, 0, 0);  // the window's thread is answering messages again
  RECT box;
  GetWindowRect(Current, &box);
  int width = box.right - box.left, height = box.bottom - box.top;
  if (width <= 0 || height <= 0) Fail("the current window has no area");
  DWORD rowSize = (3 * static_cast<DWORD>(width) + 3) & ~3u;
  DWORD imageSize = rowSize * static_cast<DWORD>(height);
  HDC screen = GetDC(nullptr);
  Capture last = {}, now = {};
  bool settled = false;
  DWORD start = GetTickCount();
  while (!settled && GetTickCount() - start <= DeadlineMs) {
    Sleep(100);
    Release(&last);
    last = now;
    ZeroMemory(&now, sizeof now);
    if (!Grab(&now, screen, box)) {
      ReleaseDC(nullptr, screen);
      Fail("cannot copy the screen: error %lu", GetLastError());
    }
    GdiFlush();
    settled = last.bits && memcmp(last.bits, now.bits, imageSize) == 0;
  }
  ReleaseDC(nullptr, screen);
  if (!settled) Fail("the window did not stop changing");

  BITMAPFILEHEADER file;
  BITMAPINFOHEADER info;
  ZeroMemory(&file, sizeof file);
  ZeroMemory(&info, sizeof info);
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + imageSize;
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = imageSize;
  FILE* out = fopen(path, "wb");
  bool written = out && fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&info, sizeof info, 1, out) == 1 &&
                 fwrite(now.bits, imageSize, 1, out) == 1;
  if (out && fclose(out) != 0) written = false;
  Release(&last);
  Release(&now);
  if (!written) Fail("cannot write %s", path);
  printf("shot %s %dx%d\n", path, width, height);
}

// move X Y: the current window's top left corner to this point of the screen.
void StepMove(char* args) {
  NeedCurrent();
  int x, y;
  char* second = args;
  while (*second && *second != ' ') second++;
  if (*second) *second++ = '\0';
  if (!ParseNumber(args, &x) || !ParseNumber(second, &y)) Fail("move X Y, not: %s %s", args, second);
  SetWindowPos(Current, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  auto moved = [&] {
    RECT box;
    return GetWindowRect(Current, &box) && box.left == x && box.top == y;
  };
  if (!Poll(moved)) Fail("the window did not move to %d, %d", x, y);
  printf("move %d %d\n", x, y);
}

void StepEnv(char* assignment) {
  char* value = strchr(assignment, '=');
  if (!value) Fail("env NAME=VALUE, not: %s", assignment);
  *value++ = '\0';
  SetEnvironmentVariableA(assignment, *value ? value : nullptr);
}

void StepTimeout(const char* seconds) {
  double value = atof(seconds);
  if (value <= 0) Fail("timeout SECONDS, not: %s", seconds);
  DeadlineMs = static_cast<DWORD>(value * 1000);
}

// Milliseconds since the robot started, for a benchmark that times the program between steps.
void StepClock(const char* label) {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  printf("clock %s %.1f\n", label, static_cast<double>(now.QuadPart - RobotStart.QuadPart) * 1000.0 / frequency.QuadPart);
}

void RunStep(char* line) {
  char* args = line;
  while (*args && *args != ' ') args++;
  if (*args) *args++ = '\0';
  while (*args == ' ') args++;
  const char* step = line;
  if (strcmp(step, "start") == 0)
    StepStart(args);
  else if (strcmp(step, "dir") == 0)
    lstrcpynA(WorkDir, args, sizeof WorkDir);
  else if (strcmp(step, "program") == 0)
    lstrcpynA(Program, args, sizeof Program);
  else if (strcmp(step, "env") == 0)
    StepEnv(args);
  else if (strcmp(step, "timeout") == 0)
    StepTimeout(args);
  else if (strcmp(step, "window") == 0)
    StepWindow(args, AnyWindow);
  else if (strcmp(step, "box") == 0)
    StepWindow(args, MessageBoxOnly);
  else if (strcmp(step, "dialog") == 0)
    StepWindow(args, NoMessageBox);
  else if (strcmp(step, "page") == 0)
    StepPage(args);
  else if (strcmp(step, "print") == 0)
    NeedCurrent(), PrintTexts("window", Current);
  else if (strcmp(step, "expect") == 0)
    StepExpect(args);
  else if (strcmp(step, "press") == 0)
    StepPress(args);
  else if (strcmp(step, "wizard") == 0)
    StepWizard(args);
  else if (strcmp(step, "key") == 0)
    StepKey(args);
  else if (strcmp(step, "xkeys") == 0)
    StepXKeys("key", args);
  else if (strcmp(step, "xtype") == 0)
    StepXKeys("type", args);
  else if (strcmp(step, "close") == 0)
    StepClose();
  else if (strcmp(step, "check") == 0)
    StepCheck(args);
  else if (strcmp(step, "settext") == 0)
    StepSetText(args);
  else if (strcmp(step, "browse") == 0)
    StepBrowse(args);
  else if (strcmp(step, "browseitem") == 0)
    StepBrowseItem(args);
  else if (strcmp(step, "gone") == 0)
    StepGone();
  else if (strcmp(step, "shot") == 0)
    StepShot(args);
  else if (strcmp(step, "move") == 0)
    StepMove(args);
  else if (strcmp(step, "exit") == 0)
    StepExit(args);
  else if (strcmp(step, "windowless") == 0)
    StepWindowless(args);
  else if (strcmp(step, "clock") == 0)
    StepClock(args);
  else
    Fail("unknown step: %s", step);
  fflush(stdout);
}

}  // namespace

// The whole script, one NUL-terminated line after the other.
char Script[1 << 20];

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

int main(int argc, char** argv) {
  QueryPerformanceCounter(&RobotStart);
  setvbuf(stdout, nullptr, _IONBF, 0);
  _setmode(_fileno(stdout), _O_BINARY);  // the log has plain line feeds
  if (argc != 2) {
    printf("usage: robot SCRIPT | robot -   (steps: tests/robot/README.md)\n");
    return 2;
  }
  FILE* file = strcmp(argv[1], "-") == 0 ? stdin : fopen(argv[1], "rb");
  if (!file) {
    printf("robot: cannot open %s\n", argv[1]);
    return 2;
  }
  size_t size = fread(Script, 1, sizeof Script - 1, file);
  int lines = 1;
  size_t kept = 0;
  for (size_t i = 0; i < size; i++) {
    if (Script[i] == '\r') continue;
    if (Script[i] == '\n') lines++;
    Script[kept++] = Script[i] == '\n' ? '\0' : Script[i];
  }
  Script[kept] = '\0';
  // First the whole script: does it need the focus?
  char* line = Script;
  for (int i = 0; i < lines; i++, line += strlen(line) + 1) {
    while (*line == ' ' || *line == '\t') line++;
    OwnDesktop |= StartsWith(line, "key ") || StartsWith(line, "xkeys ") || StartsWith(line, "xtype ") || StartsWith(line, "expect focus ");
  }
  line = Script;
  for (LineNumber = 1; LineNumber <= lines; LineNumber++) {
    char* next = line + strlen(line) + 1;  // before the step cuts the line into its words
    while (*line == ' ' || *line == '\t') line++;
    if (*line != '\0' && *line != '#') RunStep(line);
    line = next;
  }
  DWORD code;
  if (Started() && !TargetEnded(&code)) Fail("the script ended while the program still runs");
  ForgetOwnDesktop();
  return 0;
}
