// The run sequence: every phase of an installation, in order, on the one thread.
#include <windows.h>
#include <shlobj.h>

#include "driver.h"
#include "../extract/extract.h"
#include "../payload/payload.h"
#include "../record/record.h"
#include "payload_info.h"  // generated: FileCount and PayloadImageSize of the built-in payload
#include "../resources/resource.h"
#include "../startmenu/startmenu.h"
#include "../wizard/wizard.h"

namespace {

HWND ProgressWindow;

// The progress window ignores every command, its close box included.
INT_PTR CALLBACK ProgressProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

void OpenProgressWindow(void) {
  ProgressWindow = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS),
                                      nullptr, ProgressProc, 0);
  ShowPhase("Decompressing...");
  ShowWindow(ProgressWindow, SW_SHOW);
}

void ReadShellMode(void) {
  DWORD length = GetEnvironmentVariableA("COMSPEC", InstallState.ComSpec, PathBufferSize);
  if (length >= PathBufferSize) InstallState.ComSpec[0] = '\0';  // did not fit: treat as unset
  if (InstallState.ComSpec[0] != '\0') InstallState.LegacyShellMode = IsLegacyShell(InstallState.ComSpec);
  if (InstallState.LegacyShellMode) {
    InstallState.ShellSwitchPrefix = "/E:4096 ";
    InstallState.PathQuote = "\"";
  }
}

void EnterInstallDir(void) {
  ShowPhase("Creating Directories...");
  BeginRecord();
  int made = 0;
  if (!CreateAndEnterFolder(InstallState.InstallDir, &made)) {
    DWORD error = GetLastError();
    AlertUser("Error creating installation directory %s, Win32 error code: %p", InstallState.InstallDir,
              error);
    QuitInstaller(1);
  }
  if (made) RecordMadeFolder(InstallState.InstallDir);
  ShowPhase("Copying Files...");
}

// The short (8.3) form of InstallDir when it has a blank, or a letter that the OEM code page lacks
// (cmd would read another letter from the batch files), and the lookup gives one that fits;
// InstallDir itself otherwise. (The wizard made a typed relative InstallDir absolute, so the
// current directory, MenuDir by now, does not matter.)
void SetShortInstallDir(void) { ShortFormForBatch(InstallState.InstallDir, 1, InstallState.ShortInstallDir); }

void BuildShortcutsAndBatchFiles(void) {
  ShowPhase("Creating Start Menu Folders...");
  WriteUninstallProgram();  // before the Start-menu folder: Uninstall.lnk's condition file
  BuildStartMenu();
  SetShortInstallDir();
  if (InstallState.SelectIde) AddIdeExampleShortcuts();
  for (const EnvBatchTool& tool : EnvBatchTools) {
    const ExampleSet& set = ExampleSets[tool.Set];
    if (!(InstallState.*set.Flag)) continue;
    WriteEnvBatch(&tool);
    AddCommandLineExampleShortcuts(set.FolderPrefix, set.BatchFile, set.MenuFolder);
  }
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA | 0x2000, InstallState.MenuDir, nullptr);
  WriteUninstallRecord();
}

}  // namespace

int SplitCommandLine(int maxTokens, char** slots) {
  static char moduleName[256];
  static char line[32768];  // the longest command line Windows passes
  DWORD moduleLength = GetModuleFileNameA(nullptr, moduleName, sizeof moduleName);
  if (moduleLength >= sizeof moduleName) moduleName[sizeof moduleName - 1] = '\0';
  lstrcpynA(line, GetCommandLineA(), sizeof line);
  return SplitCommandLineText(line, moduleName, maxTokens, slots);
}

void ShowPhase(const char* text) {
  if (!ProgressWindow) return;
  SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_PHASE, text);
  // There is no message loop between the phases: let the window paint its new line now.
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

[[noreturn]] void RunInstaller(void) {
  SetInitialState();
  char* tokens[4];
  int count = SplitCommandLine(4, tokens);
  LocatePayload();
  if (count > 1) {
    if (!EqualsIgnoringCase(tokens[1], "/quick")) {
      AlertUser("Invalid command line parameter");
      QuitInstaller(1);
    }
    InstallState.QuickMode = 1;
  }

  if (!InstallState.QuickMode) {
    ReadShellMode();
    if (!RunWizard()) QuitInstaller(0);
    OpenProgressWindow();
  }

  UnpackInstallerPayload();
  CheckInstallerPayload();  // a damaged payload is reported before anything is written

  if (!InstallState.QuickMode) EnterInstallDir();

  for (int i = 0; i < FileCount; i++) ExtractNextEntry();

  if (InstallState.QuickMode) QuitInstaller(0);

  BuildShortcutsAndBatchFiles();
  DestroyWindow(ProgressWindow);
  ProgressWindow = nullptr;
  MessageBoxA(nullptr, "Norvale Kestrix Installation Complete", InstallerCaption, MB_OK | MB_SETFOREGROUND);
  QuitInstaller(0);
}
