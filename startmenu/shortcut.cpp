// The one way the installer makes a shell link: the shell's link object through COM, saved by its
// relative name into the current directory.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "record.h"
#include "startmenu.h"

namespace {

// text as UTF-16 into out (units long, with its NUL); 0 when it does not fit.
int Widen(const char* text, WCHAR* out, int units) {
  return MultiByteToWideChar(CP_ACP, 0, text, -1, out, units) != 0;
}

// The command-prompt template: InstallDir in UTF-16, then "\Bin\Prompt.lnk". 0 when the path
// does not fit (no such file can exist then).
int TemplatePath(WCHAR* out, int units) {
  if (!Widen(InstallState.InstallDir, out, units)) return 0;
  static const WCHAR Tail[] = L"\\Bin\\Prompt.lnk";
  int length = lstrlenW(out);
  if (length + static_cast<int>(sizeof Tail / sizeof Tail[0]) > units) return 0;
  lstrcpyW(out + length, Tail);
  return 1;
}

// The link class's factory, asked for once per run: each shortcut then gets a link object of its
// own from it without CoCreateInstance's lookup of the class (about a millisecond each under
// Wine). Kept until the process ends, as COM is. Null until a lookup succeeds.
IClassFactory* LinkFactory = nullptr;

// A new link object, as CoCreateInstance(CLSID_ShellLink, IID_IShellLinkA) gives it; when the
// factory cannot be had, CoCreateInstance itself, so a failure reports the same result.
HRESULT CreateLink(IShellLinkA** link) {
  if (!LinkFactory &&
      FAILED(CoGetClassObject(CLSID_ShellLink, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(&LinkFactory))))
    LinkFactory = nullptr;
  if (LinkFactory) return LinkFactory->CreateInstance(nullptr, IID_IShellLinkA, reinterpret_cast<void**>(link));
  return CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                          reinterpret_cast<void**>(link));
}

}  // namespace

void MakeShortcut(const char* linkName, const char* target, const char* arguments, const char* iconFile,
                  int iconIndex, const char* workingSubdir, const char* description) {
  char path[PathBufferSize];
  WCHAR wide[PathBufferSize];
  int isShell = target == InstallState.ComSpec;

  IShellLinkA* link = nullptr;
  HRESULT status = CreateLink(&link);
  if (SUCCEEDED(status)) {
    IPersistFile* file = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));

    // The template's settings (font, window size, description, hotkey) carry over to every
    // property the steps below leave alone. A missing template is no error.
    if (file && isShell && !InstallState.LegacyShellMode && TemplatePath(wide, PathBufferSize))
      status = file->Load(wide, STGM_READ);

    // A value that does not fit is never saved cut: the link is not saved and this is reported.
    int tooLong = 0;
    if (isShell || IsTargetTakenAsGiven(target))
      link->SetPath(target);
    else if (JoinUnderInstallDir(path, sizeof path, InstallState.InstallDir, target))
      link->SetPath(path);
    else
      tooLong = 1;
    if (arguments) link->SetArguments(arguments);
    if (iconFile) link->SetIconLocation(iconFile, iconIndex);
    if (workingSubdir) {
      if (JoinUnderInstallDir(path, sizeof path, InstallState.InstallDir, workingSubdir))
        link->SetWorkingDirectory(path);
      else
        tooLong = 1;
    }
    if (description) link->SetDescription(description);

    if (file) {
      if (!tooLong && Widen(linkName, wide, PathBufferSize))
        status = file->Save(wide, TRUE);
      else
        tooLong = 1;
      file->Release();
    }
    link->Release();
    if (tooLong) status = ValueTooLongResult;
  }
  if (FAILED(status)) {
    AlertUser("Error creating shortcut %s, return code: %i", linkName, static_cast<int32_t>(status));
    return;
  }
  RecordMadeFile(linkName, nullptr, 0);  // the bytes the shell saved
  char full[PathBufferSize];
  DWORD length = GetFullPathNameA(linkName, sizeof full, full, nullptr);
  if (!isShell && !IsTargetTakenAsGiven(target)) JoinUnderInstallDir(path, sizeof path, InstallState.InstallDir, target);
  LogLine("shortcut made: %s, target %s, arguments %s", length > 0 && length < sizeof full ? full : linkName,
          isShell || IsTargetTakenAsGiven(target) ? target : path, arguments ? arguments : "none");
}
