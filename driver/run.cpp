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
#include "version.h"  // generated: the release's version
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

// What the run is to install, once the wizard (or the command line) has chosen it.
void LogChoices(void) {
  LogLine("installation folder: %s", InstallState.InstallDir);
  LogLine("Start-menu folder: %s", InstallState.MenuDir);
  char sets[64] = "";
  for (const ExampleSet& set : ExampleSets) {
    if (!set.OptionName || !(InstallState.*set.Flag)) continue;
    if (sets[0]) AppendText(sets, sizeof sets, ",");
    AppendText(sets, sizeof sets, set.OptionName);
  }
  LogLine("example sets: %s", sets[0] ? sets : "none");
  LogLine("COMSPEC: %s%s", InstallState.ComSpec[0] ? InstallState.ComSpec : "(not set)",
          InstallState.LegacyShellMode ? " (legacy shell)" : "");
  LogLine(InstallState.ReplaceAll ? "existing files that differ: replaced (/replace=all)"
          : InstallState.SilentMode ? "existing files that differ: kept (/replace=no)"
                                    : "existing files that differ: asked");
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

void ReadCommandLine(RunOptions* options) {
  static char moduleName[256];
  DWORD moduleLength = GetModuleFileNameA(nullptr, moduleName, sizeof moduleName);
  if (moduleLength >= sizeof moduleName) moduleName[sizeof moduleName - 1] = '\0';
  ParseCommandLine(GetCommandLineA(), moduleName, options);
}

void ShowPhase(const char* text) {
  LogLine("phase: %s", text);
  if (!ProgressWindow) return;
  SetDlgItemTextA(ProgressWindow, IDC_PROGRESS_PHASE, text);
  // There is no message loop between the phases: let the window paint its new line now.
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// One sequence for every mode. A silent run goes through the same phases as the interactive one,
// with the command line's choices in place of the wizard and the log in place of every window;
// its exit code is 2 when it logged a failure that the interactive run would have shown.
[[noreturn]] void RunInstaller(void) {
  SetInitialState();
  static RunOptions options;  // the parsed command line; nothing is acted on before the log is open
  ReadCommandLine(&options);
  InstallState.SilentMode = options.Mode == SilentRun;
  if (options.LogFile) StartRunLog(options.LogFile, "Norvale Kestrix setup " KX_VERSION_TEXT);
  LocatePayload();
  if (options.Refusal != CommandLineSound) {
    LogLine("command line refused: %s: %s", RefusalText(options.Refusal), options.Refused);
    AlertUser("Invalid command line parameter");
    QuitInstaller(1);
  }
  InstallState.QuickMode = options.Mode == QuickRun;
  InstallState.ReplaceAll = options.ReplaceAll;

  if (!InstallState.QuickMode) {
    ReadShellMode();
    if (!(InstallState.SilentMode ? ChooseUnattended(&options.Choices) : RunWizard())) {
      // A refused folder of a silent run is an error; a cancelled wizard is not.
      if (!InstallState.SilentMode) LogLine("wizard cancelled");
      QuitInstaller(InstallState.SilentMode ? 1 : 0);
    }
    LogChoices();
    if (InstallState.SilentMode)
      ShowPhase("Decompressing...");  // no window: the phase goes to the log alone
    else
      OpenProgressWindow();
  }

  UnpackInstallerPayload();
  // A damaged payload is reported before anything is written; a silent run installs nothing then.
  if (!CheckInstallerPayload() && InstallState.SilentMode) QuitInstaller(1);

  if (!InstallState.QuickMode) EnterInstallDir();

  for (int i = 0; i < FileCount; i++) ExtractNextEntry();

  if (InstallState.QuickMode) QuitInstaller(0);

  BuildShortcutsAndBatchFiles();
  DestroyWindow(ProgressWindow);
  ProgressWindow = nullptr;
  if (InstallState.SilentMode) {
    LogLine("message not shown: Norvale Kestrix Installation Complete");
    QuitInstaller(InstallState.SilentFailures ? 2 : 0);
  }
  LogLine("message shown: Norvale Kestrix Installation Complete");
  MessageBoxA(nullptr, "Norvale Kestrix Installation Complete", InstallerCaption, MB_OK | MB_SETFOREGROUND);
  QuitInstaller(0);
}
