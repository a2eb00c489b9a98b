// The wizard's windows: the property sheet in classic wizard mode, its four pages, the heading
// font, the watermark at the screen's DPI, the shell folders and the folder browser. The
// decisions live in logic.cpp.
#include "wizard.h"

#include <commctrl.h>
#include <prsht.h>

#include "resource.h"
#include "toolchain.h"

namespace {

// The sheet is given first-version records: the property sheet steps through the page array by
// each record's dwSize, so the array holds records of exactly that size.
struct PageRecordV1 {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;
  HICON hIcon;
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT* pcRefParent;
};
static_assert(sizeof(PageRecordV1) == 40, "first-version page record");

const DWORD SheetFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_NOAPPLYNOW;  // 0xA8
const UINT SetWizButtons = 0x470;                                          // PSM_SETWIZBUTTONS
const int WizardNextButton = 0x3024;
const int WizardFinishButton = 0x3025;
// Posted by the directories page to itself on activation: arrives once the sheet has focused
// the page's first field.
const UINT SelectFocusedField = WM_APP + 1;

HFONT TitleFont;
// The watermark scaled to the pages' place for it, made by the first page that needs it (none at
// 96 dots per inch, where the pages show WATERMRK as drawn) and deleted with the title font.
HBITMAP PageWatermark;

const char InstallBrowseTitle[] = "Select Location under which Norvale Kestrix will be installed";
const char MenuBrowseTitle[] = "Select Location for the Norvale Kestrix Start Menu Folder";

void PostButtons(HWND page, LPARAM buttons) { PostMessageA(GetParent(page), SetWizButtons, 0, buttons); }

UINT NotifyCode(LPARAM lParam) { return reinterpret_cast<NMHDR*>(lParam)->code; }

HFONT MakeTitleFont(void) {
  HDC screen = GetDC(nullptr);
  NONCLIENTMETRICSA metrics;
  ZeroMemory(&metrics, sizeof metrics);
  metrics.cbSize = 340;  // the size without the padded border field, known to every version
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 0, &metrics, 0);
  LOGFONTA font = metrics.lfMessageFont;
  font.lfWeight = FW_BOLD;
  lstrcpynA(font.lfFaceName, "Verdana Bold", LF_FACESIZE);
  font.lfHeight = -((GetDeviceCaps(screen, LOGPIXELSY) * 12) / 72);
  HFONT made = CreateFontIndirectA(&font);
  ReleaseDC(nullptr, screen);
  return made;
}

// The layout of ScalePicture's pixels: 32 bits each, the top row first.
void PictureFormat(BITMAPINFO* format, int width, int height) {
  ZeroMemory(format, sizeof *format);
  format->bmiHeader.biSize = sizeof format->bmiHeader;
  format->bmiHeader.biWidth = width;
  format->bmiHeader.biHeight = -height;
  format->bmiHeader.biPlanes = 1;
  format->bmiHeader.biBitCount = 32;
  format->bmiHeader.biCompression = BI_RGB;
}

// A bitmap of that size whose pixels the caller writes; null when none can be made.
HBITMAP MakePicture(int width, int height, unsigned int** pixels) {
  BITMAPINFO format;
  PictureFormat(&format, width, height);
  void* bits = nullptr;
  HBITMAP made = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  *pixels = static_cast<unsigned int*>(bits);
  return made && bits ? made : nullptr;
}

// WATERMRK2X, the picture with twice the pixels each way, scaled to width x height: drawn from
// at least as many pixels as it shows up to 200 %, so that it stays sharp. Null when a step fails.
HBITMAP ScaledWatermark(int width, int height) {
  if (width < 1 || height < 1 || width > 1024 || height > 1024) return nullptr;
  // Loaded as the bitmap controls load theirs (a DIB section cannot hold RLE8 bits).
  HBITMAP loaded = static_cast<HBITMAP>(
      LoadImageA(GetModuleHandleA(nullptr), IDB_WATERMARK_2X_NAME, IMAGE_BITMAP, 0, 0, 0));
  BITMAP size;
  if (!loaded || !GetObjectA(loaded, sizeof size, &size) || size.bmWidth > 1024 || size.bmHeight > 1024) {
    if (loaded) DeleteObject(loaded);
    return nullptr;
  }
  // Its pixels as 32-bit rows.
  unsigned int* source = nullptr;
  HBITMAP copy = MakePicture(size.bmWidth, size.bmHeight, &source);
  unsigned int* target = nullptr;
  HBITMAP scaled = copy ? MakePicture(width, height, &target) : nullptr;
  int rows = 0;
  if (scaled) {
    BITMAPINFO format;
    PictureFormat(&format, size.bmWidth, size.bmHeight);
    HDC screen = GetDC(nullptr);
    rows = GetDIBits(screen, loaded, 0, size.bmHeight, source, &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
  }
  if (rows == size.bmHeight) ScalePicture(source, size.bmWidth, size.bmHeight, target, width, height);
  DeleteObject(loaded);
  if (copy) DeleteObject(copy);
  if (scaled && rows != size.bmHeight) {
    DeleteObject(scaled);
    scaled = nullptr;
  }
  return scaled;
}

// The watermark takes the same share of the page at every DPI: its place is fixed in dialog
// units, which grow with the pages' font. Where that place is not the size of WATERMRK as the
// control loaded it (any screen but one of 96 dots per inch), the control shows the picture
// scaled to it instead, and takes its size. When the scaled picture cannot be made, WATERMRK
// stays.
void FitWatermark(HWND page) {
  RECT place = {0, 0, WatermarkUnitsWide, WatermarkUnitsHigh};
  if (!MapDialogRect(page, &place)) return;
  HWND control = GetDlgItem(page, IDC_WATERMARK);
  HBITMAP shown = reinterpret_cast<HBITMAP>(SendMessageA(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP size;
  if (shown && GetObjectA(shown, sizeof size, &size) && size.bmWidth == place.right && size.bmHeight == place.bottom)
    return;
  if (!PageWatermark) PageWatermark = ScaledWatermark(place.right, place.bottom);
  if (!PageWatermark) return;
  HBITMAP old = reinterpret_cast<HBITMAP>(
      SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(PageWatermark)));
  if (old && old != PageWatermark) DeleteObject(old);  // the control's own WATERMRK, no longer shown
}

// The default folders, the Start-menu folder under the Programs folder programsFolder (the
// user's, CSIDL_PROGRAMS, for the wizard; all users', CSIDL_COMMON_PROGRAMS, for a silent run).
void DefaultLocations(int programsFolder) {
  // Kept for the process: the root of the Start-menu folder browser (null when the shell does
  // not know the Programs folder).
  LPITEMIDLIST programs = nullptr;
  SpecialFolderPath(programsFolder, InstallState.MenuDir, &programs);
  InstallState.ProgramsRoot = programs;
  LPITEMIDLIST programFiles = nullptr;
  int known = SpecialFolderPath(CSIDL_PROGRAM_FILES, InstallState.InstallDir, &programFiles);
  if (programFiles) CoTaskMemFree(programFiles);
  CompleteDefaultLocations(InstallState.MenuDir, InstallState.InstallDir, known, FileExistsIn);
}

// Has the shell given a file-system path? Virtual folders (printers, network) give "::{...}".
int IsFileSystemPath(const char* path) { return path[0] != '\0' && !(path[0] == ':' && path[1] == ':'); }

// The file-system path of a folder into path (PathBufferSize characters); 0 when it has none.
int FolderPath(LPCITEMIDLIST folder, char* path) {
  path[0] = '\0';
  return SHGetPathFromIDListA(folder, path) && IsFileSystemPath(path);
}

// Browse button: a chosen folder that has a file-system path, with the product folder appended,
// replaces the field and the edit. A cancelled browse, a folder without a path and a path too
// long for the product folder change neither. The answer stays inside the root: confirmed before
// anything is selected, the browser answers with the Desktop, which is taken as the root itself,
// as is any other answer outside it.
void BrowseInto(HWND page, LPCITEMIDLIST root, char* field, int edit, const char* title) {
  // The browser's display-name buffer is scratch: it may write into it even when cancelled.
  char displayName[PathBufferSize];
  LPITEMIDLIST chosen = BrowseForLocation(page, root, displayName, title);
  if (!chosen) return;
  char path[PathBufferSize], rootPath[PathBufferSize];
  int found = FolderPath(chosen, path);
  if (root && FolderPath(root, rootPath) && !(found && IsInsideFolder(path, rootPath)))
    found = CopyText(path, sizeof path, rootPath);
  if (found && AppendProductFolder(path, sizeof path)) {
    lstrcpynA(field, path, PathBufferSize);
    SendDlgItemMessageA(page, edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(field));
  }
  CoTaskMemFree(chosen);
}

void ShowDirectories(HWND page) {
  SendDlgItemMessageA(page, IDC_DIRS_INSTALL_EDIT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(InstallState.InstallDir));
  SendDlgItemMessageA(page, IDC_DIRS_MENU_EDIT, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(InstallState.MenuDir));
  PostMessageA(page, SelectFocusedField, 0, 0);
}

// The sheet focuses the page's first field without selecting its text, so typing would go in
// front of the folder shown: the focused field's text is selected, as Tab selects it.
void SelectFocusedText(HWND page) {
  HWND focus = GetFocus();
  if (focus == GetDlgItem(page, IDC_DIRS_INSTALL_EDIT) || focus == GetDlgItem(page, IDC_DIRS_MENU_EDIT))
    SendMessageA(focus, EM_SETSEL, 0, -1);
}

// A relative folder resolved later would depend on whichever folder is current by then (the
// Start-menu phase changes it), so it is made absolute against the start directory, which is
// current while the wizard runs. A full form longer than the field is stored cut, as a typed
// entry is: at 259 characters it is too long to be created or entered anyway. (Wine gives no
// full form longer than 259 characters: the start directory and the field joined stand in.)
void MakeAbsolute(char* field) {
  if (!IsRelativeFolder(field)) return;
  char full[2 * PathBufferSize];  // the start directory, a backslash and the field
  DWORD length = GetFullPathNameA(field, sizeof full, full, nullptr);
  if (length == 0 && GetLastError() == ERROR_FILENAME_EXCED_RANGE) {
    char start[PathBufferSize];
    DWORD startLength = GetCurrentDirectoryA(sizeof start, start);
    if (startLength == 0 || startLength >= sizeof start) return;
    length = static_cast<DWORD>(FormatText(full, sizeof full, "%s\\%s", start, field));
  }
  if (length > 0 && length < sizeof full) lstrcpynA(field, full, PathBufferSize);
}

void ReadDirectories(HWND page) {
  SendDlgItemMessageA(page, IDC_DIRS_INSTALL_EDIT, WM_GETTEXT, PathBufferSize,
                      reinterpret_cast<LPARAM>(InstallState.InstallDir));
  SendDlgItemMessageA(page, IDC_DIRS_MENU_EDIT, WM_GETTEXT, PathBufferSize,
                      reinterpret_cast<LPARAM>(InstallState.MenuDir));
  MakeAbsolute(InstallState.InstallDir);
  MakeAbsolute(InstallState.MenuDir);
}

void Inform(const char* text) {
  LogLine("message shown: %s", text);
  MessageBoxA(nullptr, text, InstallerCaption, MB_OK | MB_SETFOREGROUND);
}

// A chosen folder of a silent run under the length rule: its full path (what creating and
// entering it would find) at most LongestFolderPath characters. Refused ones are logged.
int FolderAllowed(const char* what, const char* path) {
  char full[PathBufferSize];
  DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (!IsFolderPathTooLong(length, length ? 0 : GetLastError())) return 1;
  LogLine("%s refused: %s is longer than %i characters", what, path, static_cast<int>(LongestFolderPath));
  return 0;
}

void EnterExamples(HWND page) {
  PostButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
  if (InstallState.ExamplesFirstVisit) PreselectByBatchFiles(&InstallState, FileExistsIn);
  InstallState.SelectDelphi = 0;
  EnableWindow(GetDlgItem(page, ExampleSets[SetDelphi].CheckBox), FALSE);
  for (const ExampleSet& set : ExampleSets)
    CheckDlgButton(page, set.CheckBox, InstallState.*set.Flag ? BST_CHECKED : BST_UNCHECKED);
}

void LeaveExamples(HWND page) {
  for (const ExampleSet& set : ExampleSets)
    InstallState.*set.Flag = IsDlgButtonChecked(page, set.CheckBox) == BST_CHECKED ? 1 : 0;
  // One box at a time, each acknowledged before the next is tested.
  for (int set = 0; set < ExampleSetCount; set++) {
    const char* warning = ExampleWarning(&InstallState, set, FileExistsIn);
    if (warning) Inform(warning);
  }
  const char* dropped = ApplyComSpecRule(&InstallState);
  if (dropped) Inform(dropped);
  InstallState.ExamplesFirstVisit = 0;
}

// The welcome and ready pages have no control with a tab stop, and the sheet then focuses
// nothing: neither Enter, Tab nor Escape would work. Their wizard button (Next, or Finish) takes
// the focus, and with it the default, as the dialog manager gives it. Posted after the buttons,
// so that it comes once the sheet has shown the button and finished its own activation.
void FocusWizardButton(HWND page, LPARAM buttons) {
  HWND sheet = GetParent(page);
  HWND button = GetDlgItem(sheet, buttons & PSWIZB_FINISH ? WizardFinishButton : WizardNextButton);
  if (button) PostMessageA(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
}

// The welcome and ready pages: the heading in the title font, fixed buttons.
INT_PTR FixedPage(HWND page, UINT message, LPARAM lParam, LPARAM buttons) {
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageA(page, IDC_PAGE_HEADING, WM_SETFONT, reinterpret_cast<WPARAM>(TitleFont), TRUE);
    FitWatermark(page);
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  switch (NotifyCode(lParam)) {
    case PSN_SETACTIVE:
      PostButtons(page, buttons);
      FocusWizardButton(page, buttons);
      return TRUE;
    case PSN_WIZFINISH:
      if (!(buttons & PSWIZB_FINISH)) return FALSE;
      InstallState.WizardFinished = 1;
      return TRUE;
  }
  return FALSE;
}

}  // namespace

int SpecialFolderPath(int folder, char* path, LPITEMIDLIST* list) {
  if (SHGetSpecialFolderLocation(nullptr, folder, list) != S_OK) return 0;
  return SHGetPathFromIDListA(*list, path) ? 1 : 0;
}

LPITEMIDLIST BrowseForLocation(HWND owner, LPCITEMIDLIST root, char* displayName, const char* title) {
  BROWSEINFOA info;
  ZeroMemory(&info, sizeof info);
  info.hwndOwner = owner;
  info.pidlRoot = root;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = 0;  // the classic folder tree
  return SHBrowseForFolderA(&info);
}

INT_PTR CALLBACK WelcomePage(HWND page, UINT message, WPARAM, LPARAM lParam) {
  return FixedPage(page, message, lParam, PSWIZB_NEXT);
}

INT_PTR CALLBACK ReadyPage(HWND page, UINT message, WPARAM, LPARAM lParam) {
  return FixedPage(page, message, lParam, PSWIZB_BACK | PSWIZB_FINISH);
}

INT_PTR CALLBACK DirectoriesPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      FitWatermark(page);
      return TRUE;
    case SelectFocusedField:
      SelectFocusedText(page);
      return TRUE;
    case WM_NOTIFY:
      switch (NotifyCode(lParam)) {
        case PSN_SETACTIVE:
          PostButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
          ShowDirectories(page);
          return TRUE;
        case PSN_WIZNEXT:
        case PSN_WIZBACK:
          ReadDirectories(page);
          return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDC_DIRS_INSTALL_BROWSE)
        BrowseInto(page, nullptr, InstallState.InstallDir, IDC_DIRS_INSTALL_EDIT, InstallBrowseTitle);
      else if (HIWORD(wParam) == 0 && LOWORD(wParam) == IDC_DIRS_MENU_BROWSE)
        BrowseInto(page, static_cast<LPCITEMIDLIST>(InstallState.ProgramsRoot), InstallState.MenuDir,
                   IDC_DIRS_MENU_EDIT, MenuBrowseTitle);
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK ExamplesPage(HWND page, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      FitWatermark(page);
      return TRUE;
    case WM_NOTIFY:
      switch (NotifyCode(lParam)) {
        case PSN_SETACTIVE:
          EnterExamples(page);
          return TRUE;
        case PSN_WIZNEXT:
        case PSN_WIZBACK:
          LeaveExamples(page);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

int ChooseUnattended(const UnattendedChoices* choices) {
  CoInitialize(nullptr);
  DefaultLocations(CSIDL_COMMON_PROGRAMS);
  ToolchainProbe();
  // The directories page, left with Next.
  if (choices->InstallDir) lstrcpynA(InstallState.InstallDir, choices->InstallDir, PathBufferSize);
  if (choices->MenuDir) lstrcpynA(InstallState.MenuDir, choices->MenuDir, PathBufferSize);
  MakeAbsolute(InstallState.InstallDir);
  MakeAbsolute(InstallState.MenuDir);
  if (!FolderAllowed("installation folder", InstallState.InstallDir) ||
      !FolderAllowed("Start-menu folder", InstallState.MenuDir))
    return 0;
  // The example-projects page: its first visit's preselection, or the sets given in its boxes'
  // place; then its notes and the COMSPEC rule, logged instead of shown.
  if (choices->ExamplesGiven) {
    for (int set = SetIde; set <= SetWatcom; set++)
      InstallState.*ExampleSets[set].Flag = (choices->Examples >> set) & 1;
  } else {
    PreselectByBatchFiles(&InstallState, FileExistsIn);
  }
  InstallState.SelectDelphi = 0;
  InstallState.ExamplesFirstVisit = 0;
  for (int set = 0; set < ExampleSetCount; set++) {
    const char* warning = ExampleWarning(&InstallState, set, FileExistsIn);
    if (warning) LogLine("message not shown: %s", warning);
  }
  const char* dropped = ApplyComSpecRule(&InstallState);
  if (dropped) LogLine("message not shown: %s", dropped);
  return 1;
}

int RunWizard(void) {
  CoInitialize(nullptr);
  DefaultLocations(CSIDL_PROGRAMS);
  ToolchainProbe();

  HINSTANCE module = GetModuleHandleA(nullptr);
  static const struct {
    int dialog;
    DLGPROC procedure;
  } Pages[] = {{IDD_WELCOME, WelcomePage},
               {IDD_DIRECTORIES, DirectoriesPage},
               {IDD_EXAMPLES, ExamplesPage},
               {IDD_READY, ReadyPage}};
  PageRecordV1 pages[4];
  ZeroMemory(pages, sizeof pages);
  for (int i = 0; i < 4; i++) {
    pages[i].dwSize = sizeof(PageRecordV1);
    pages[i].dwFlags = PSP_DEFAULT;
    pages[i].hInstance = module;
    pages[i].pszTemplate = MAKEINTRESOURCEA(Pages[i].dialog);
    pages[i].pfnDlgProc = Pages[i].procedure;
  }
  PROPSHEETHEADERA header;
  ZeroMemory(&header, sizeof header);
  header.dwSize = PROPSHEETHEADERA_V1_SIZE;
  header.dwFlags = SheetFlags;
  header.nPages = 4;
  header.nStartPage = 0;
  header.ppsp = reinterpret_cast<LPCPROPSHEETPAGEA>(pages);

  TitleFont = MakeTitleFont();
  PropertySheetA(&header);
  DeleteObject(TitleFont);
  TitleFont = nullptr;
  if (PageWatermark) DeleteObject(PageWatermark);
  PageWatermark = nullptr;
  return InstallState.WizardFinished;
}
