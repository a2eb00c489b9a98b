// The example shortcuts: one per workspace of the archive (IDE) and one per Makefile of a
// command-line tool chain, each in its own sub-folder of the Start-menu folder. The examples come
// from the archive's directory, not from the disk.
#include <windows.h>

#include "payload.h"
#include "payload_info.h"  // generated: FileCount of the built-in payload
#include "record.h"
#include "startmenu.h"

namespace {

// Creates and enters MenuDir\folderName: 1. When that fails it is reported and the result is 0:
// the set then makes no shortcuts, since in the directory that is still current (MenuDir, the
// installation folder or another set's sub-folder) they would replace the links of the same
// names (Sample, Second, Serial) that another set made there.
int EnterSubfolder(const char* folderName) {
  char folder[PathBufferSize];
  int length = FormatText(folder, sizeof folder, "%s\\%s", InstallState.MenuDir, folderName);
  if (length >= static_cast<int>(sizeof folder)) {
    AlertUser("Error creating directory %s\\%s, Win32 error code: %p", InstallState.MenuDir, folderName,
              static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
    return 0;
  }
  int made = 0;
  if (!CreateAndEnterFolder(folder, &made)) {
    DWORD error = GetLastError();
    AlertUser("Error creating directory %s, Win32 error code: %p", folder, error);
    return 0;
  }
  if (made) RecordMadeFolder(folder);
  return 1;
}

// An example whose name, working directory or arguments do not fit: reported as the shortcut it
// would have been (by the entry's path when even its name did not fit).
void ReportTooLong(const ExampleShortcut* plan, const char* entryPath) {
  AlertUser("Error creating shortcut %s, return code: %i", plan->LinkName[0] ? plan->LinkName : entryPath,
            ValueTooLongResult);
}

}  // namespace

void AddIdeExampleShortcuts(void) {
  if (!EnterSubfolder(ExampleSets[SetIde].MenuFolder)) return;
  static ExampleShortcut plan;
  uint32_t cursor = DirectoryStart;
  ArchiveEntry entry;
  for (int i = 0; i < FileCount && TakeArchiveEntry(PayloadImage, UnpackedImageSize, &cursor, &entry); i++) {
    int result = PlanIdeShortcut(entry.Path, InstallState.IdeCommand, &plan);
    if (result == MakeEntry)
      MakeShortcut(plan.LinkName, "Bin\\Dbgshell.exe", plan.Arguments, InstallState.IdeCommand, 0,
                   plan.WorkingSubdir, nullptr);
    else if (result == EntryTooLong)
      ReportTooLong(&plan, entry.Path);
  }
}

void AddCommandLineExampleShortcuts(const char* setPrefix, const char* batchName, const char* folderName) {
  if (!EnterSubfolder(folderName)) return;
  const char* baseDir = InstallState.LegacyShellMode ? InstallState.ShortInstallDir : InstallState.InstallDir;
  static ExampleShortcut plan;
  uint32_t cursor = DirectoryStart;
  ArchiveEntry entry;
  for (int i = 0; i < FileCount && TakeArchiveEntry(PayloadImage, UnpackedImageSize, &cursor, &entry); i++) {
    int result = PlanCommandLineShortcut(entry.Path, setPrefix, batchName, baseDir, InstallState.ShellSwitchPrefix,
                                         InstallState.LegacyShellMode, &plan);
    if (result == MakeEntry)
      MakeShortcut(plan.LinkName, InstallState.ComSpec, plan.Arguments, nullptr, 0, plan.WorkingSubdir, nullptr);
    else if (result == EntryTooLong)
      ReportTooLong(&plan, entry.Path);
  }
}
