// The setup wizard: welcome, directories, example projects and ready pages, the default
// locations and the folder browser.
//
// The default locations, the product-folder suffix, the first-visit preselection, the warnings
// on leaving the example-projects page, the COMSPEC rule and the watermark's scaling are plain
// logic (no Windows calls, file existence given as an argument); they build natively for the unit
// tests. RunWizard, the
// page procedures, SpecialFolderPath and BrowseForLocation call Windows.
#pragma once

#include <stddef.h>

#include "base.h"

// ---------------------------------------------------------------------------------------------
// Plain logic.

// Does directory\name (or name alone, when directory is null) exist? FileExistsIn in the installer.
typedef int (*ExistsTest)(const char* directory, const char* name);

// The product folder the user's chosen parents receive: "\Norvale Kestrix" and " Evaluation Kit".
extern const char ProductFolderName[];
extern const char ProductFolderEdition[];

// Appends the product folder to the path in a buffer of size characters. Returns 1; when the
// result would not fit, returns 0 and leaves the path as it was.
int AppendProductFolder(char* path, size_t size);

// The default locations from what the shell reported: menuDir holds the Programs folder or is
// empty; installDir holds the Program Files folder when programFilesKnown is 1. Without it the
// installation parent falls back to the first three characters of menuDir followed by
// "Program Files", else "Programme" (whichever exists), else those three characters alone. Both
// then receive the product folder; a field too long to take it is left empty. Buffers of
// PathBufferSize characters.
void CompleteDefaultLocations(char* menuDir, char* installDir, int programFilesKnown, ExistsTest exists);

// First visit of the example-projects page: a command-line set that is not chosen becomes chosen
// when its batch file lies in InstallDir and ComSpec is set.
void PreselectByBatchFiles(InstallStateRecord* state, ExistsTest exists);

// The warning of an example set (SetIde .. SetWatcom) on leaving the page: its text when the set
// is chosen, its tool was not found and (for the command-line sets) its batch file is not in
// InstallDir; null otherwise. SetDelphi has no warning.
const char* ExampleWarning(const InstallStateRecord* state, int set, ExistsTest exists);

// Without COMSPEC no command-line set can be installed: when ComSpec is empty and any of the
// Visual C++, Borland, Watcom and Delphi sets is chosen, clears all four and returns the message
// to show; null otherwise.
const char* ApplyComSpecRule(InstallStateRecord* state);

// Does a typed folder depend on the current directory, so that leaving the directories page
// makes it absolute? Every non-empty path but a fully qualified one: a drive character, a colon
// and a separator, or two separators (\\server\share, \\?\...). "Kit", "..\Kit", "\Kit" (the current
// drive) and "C:Kit" (the current folder of C:) are relative.
int IsRelativeFolder(const char* path);

// Does path name folder itself or a file or folder below it? Compared ignoring the case of ASCII
// letters, on a separator boundary ("C:\Menu" holds "c:\menu\Kit", not "C:\Menus"); separators
// at the end of folder do not count ("C:\" holds every path of drive C:). An empty folder holds
// nothing.
int IsInsideFolder(const char* path, const char* folder);

// The watermark's place on every page, in dialog units: the 120 x 260 pixels of WATERMRK at
// 96 dots per inch, where the pages' font makes a unit 1.5 x 1.625 pixels. On every other screen
// the picture is scaled to the pixels these units come to, so that it takes the same share of the
// page.
enum { WatermarkUnitsWide = 80, WatermarkUnitsHigh = 160 };

// Scales a picture of 32-bit pixels (blue, green, red, unused byte; rows top first, no padding)
// to another size by area: each target pixel is the mean of the source area it covers, each
// source pixel weighted by how much of it lies there, rounded to the nearest value per colour.
// Shrinking and stretching alike, each way on its own; the unused byte of the target is 0.
// Sizes from 1 to 1024 pixels each way.
void ScalePicture(const unsigned int* source, int sourceWidth, int sourceHeight, unsigned int* target,
                  int targetWidth, int targetHeight);

// The choices of an unattended installation (/silent), as its command line gives them.
struct UnattendedChoices {
  const char* InstallDir;  // null: the directories page's default
  const char* MenuDir;     // null: the page's folder name under the all-users Programs folder
  int ExamplesGiven;       // 0: what the example-projects page preselects
  int Examples;            // with ExamplesGiven: bit (1 << set) for each chosen set, SetIde .. SetWatcom
};

// ---------------------------------------------------------------------------------------------
// Windows.

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

// Fills the default locations, detects the tool chains and shows the wizard; leaves every
// choice in InstallState. 1 when the user pressed Finish, 0 when the wizard was cancelled or
// could not be shown.
int RunWizard(void);

// The wizard's work without its windows, for a silent run: the default locations (the Start-menu
// folder under the all-users Programs folder), the detection, then the choices given in place of
// the pages' (the same folder rules: a relative folder made absolute against the start
// directory), the example-projects page's preselection when no sets are given, and its notes
// and the COMSPEC rule as log lines. 0 when a folder breaks the length rule (logged): nothing may
// be installed then.
int ChooseUnattended(const UnattendedChoices* choices);

// The file-system path of a shell folder (CSIDL_...) into path (PathBufferSize characters) and
// its item id list; 0 with path untouched when the shell does not know the folder.
int SpecialFolderPath(int folder, char* path, LPITEMIDLIST* list);

// The shell's folder browser below root (null: the whole namespace); displayName (PathBufferSize
// characters) receives whatever the browser writes there. The chosen folder's item id list (the
// caller frees it with CoTaskMemFree), or null when the user cancelled.
LPITEMIDLIST BrowseForLocation(HWND owner, LPCITEMIDLIST root, char* displayName, const char* title);

INT_PTR CALLBACK WelcomePage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DirectoriesPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ExamplesPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ReadyPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
#endif
