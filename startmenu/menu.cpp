// The uninstall page and the Start-menu folder with its fixed entries.
#include <windows.h>

#include "record.h"
#include "startmenu.h"

namespace {

// A fixed entry: made only when its condition file lies in InstallDir. A null link name stands
// for the Internet shortcut file, which goes with the readme.
struct FixedEntry {
  const char* Condition;
  const char* LinkName;
  const char* Target;
  const char* Arguments;
  const char* WorkingSubdir;
};

const FixedEntry FixedEntries[] = {
    {"kestrix.pdf", "Norvale Kestrix User's Manual.lnk", "kestrix.pdf", nullptr, nullptr},
    {"Readme.html", "Readme.lnk", "Readme.html", nullptr, nullptr},
    {"Update.html", "Update from Brantor 2.1 Readme.lnk", "Update.html", nullptr, nullptr},
    {"ReadLumo.html", "Wendal Readme.lnk", "ReadLumo.html", nullptr, nullptr},
    {"LumoRef.html", "Wendal Reference.lnk", "LumoRef.html", nullptr, nullptr},
    {"Readme.html", nullptr, nullptr, nullptr, nullptr},
    {"Bin\\Brantor.ini", "Edit Settings.lnk", "Bin\\Brantor.ini", nullptr, nullptr},
    {"Bin\\Monitor.mbi", "Create Monitor Boot Diskette.lnk", "Bin\\Bootdisk.exe", "Monitor A:", "Bin"},
    {"Bin\\Graphmon.mbi", "Create Graphics Monitor Boot Diskette.lnk", "Bin\\Bootdisk.exe", "GraphMon A:", "Bin"},
    {"Uninstall.exe", "Uninstall.lnk", "Uninstall.exe", nullptr, ".."},
};

void WriteInternetShortcut(void) {
  char text[InternetShortcutSize];
  int length = BuildInternetShortcut(text, sizeof text, WebSiteAddress);
  if (length >= 0 && WriteWholeFile("Norvale Web Site.url", text, length, 1))
    RecordMadeFile("Norvale Web Site.url", text, static_cast<uint32_t>(length));
}

}  // namespace

void BuildStartMenu(void) {
  // Four paths of at most 259 characters always fit beside the template.
  static char page[UninstallPageSize];
  int length = BuildUninstallPage(page, sizeof page, InstallState.MenuDir, InstallState.InstallDir);
  if (length >= 0 && WriteWholeFile("Uninstall.html", page, length, 1))
    RecordMadeFile("Uninstall.html", page, static_cast<uint32_t>(length));

  int made = 0;
  if (!CreateAndEnterFolder(InstallState.MenuDir, &made)) {
    DWORD error = GetLastError();
    AlertUser("Error creating directory %s, Win32 error code: %p", InstallState.MenuDir, error);
  }
  if (made) RecordMadeFolder(InstallState.MenuDir);

  for (const FixedEntry& entry : FixedEntries) {
    if (!FileExistsIn(InstallState.InstallDir, entry.Condition)) continue;
    if (entry.LinkName)
      MakeShortcut(entry.LinkName, entry.Target, entry.Arguments, nullptr, 0, entry.WorkingSubdir, nullptr);
    else
      WriteInternetShortcut();
  }
}
