// Tool-chain detection under Windows: the registry's file associations below HKEY_CLASSES_ROOT,
// SearchPathA, the directory trees around the associated programs and the IDE's version
// resource. Every key and every enumeration is closed before the function that opened it
// returns.
#include <windows.h>

#include "toolchain.h"

namespace {

int OpenClassKey(const char* path, HKEY* key) {
  return RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key) == ERROR_SUCCESS;
}

// The key's default value into text (PathBufferSize); 0 when it cannot be read or does not fit
// with its NUL.
int ReadDefaultValue(HKEY key, char* text) {
  LONG size = PathBufferSize;
  if (RegQueryValueA(key, nullptr, text, &size) != ERROR_SUCCESS) return 0;
  if (size <= 0) {
    text[0] = '\0';
  } else if (text[size - 1] != '\0') {
    // Stored without its NUL: terminate it only where there is room, never over its last byte.
    if (size >= PathBufferSize) return 0;
    text[size] = '\0';
  }
  return 1;
}

// SearchPathA (path null: the standard search order) for name; the full path into found
// (PathBufferSize) only when the whole of it fits.
int SearchInto(const char* path, const char* name, char* found) {
  char result[PathBufferSize];
  DWORD length = SearchPathA(path, name, nullptr, sizeof result, result, nullptr);
  if (length == 0 || length >= sizeof result) return 0;
  return CopyText(found, PathBufferSize, result);
}

// What detection found for one tool chain, and where.
void LogFinding(const char* tool, int found, const char* path, int offPath) {
  if (!found)
    LogLine("looked for %s: not found", tool);
  else
    LogLine("looked for %s: found %s, %s", tool, path,
            offPath ? "through the file associations (not on the search path)" : "on the search path");
}

}  // namespace

int LookupOpenCommand(const char* extension, char* command) {
  char keyPath[PathBufferSize];
  char text[PathBufferSize];
  HKEY key;
  command[0] = '\0';

  // The extension's class name.
  if (!CopyText(keyPath, sizeof keyPath, extension) || !OpenClassKey(keyPath, &key)) return 0;
  int ok = ReadDefaultValue(key, keyPath);
  RegCloseKey(key);
  // An empty class name names no class: "\Shell" would open the Shell key at the root.
  if (ok && keyPath[0] == '\0') ok = 0;
  if (!ok || !AppendText(keyPath, sizeof keyPath, "\\Shell") || !OpenClassKey(keyPath, &key))
    return 0;

  // The first verb in the registry's enumeration order, written after "Shell\" within the room
  // left there (a name that does not fit fails with ERROR_MORE_DATA).
  ok = AppendText(keyPath, sizeof keyPath, "\\");
  if (ok) {
    DWORD used = lstrlenA(keyPath);
    DWORD room = sizeof keyPath - used;
    ok = RegEnumKeyExA(key, 0, keyPath + used, &room, nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
  }
  RegCloseKey(key);
  if (!ok || !AppendText(keyPath, sizeof keyPath, "\\command") || !OpenClassKey(keyPath, &key))
    return 0;

  ok = ReadDefaultValue(key, text);
  RegCloseKey(key);
  if (!ok) return 0;
  CleanCommand(text);
  return CopyText(command, PathBufferSize, text);
}

int IdeVersionOk(void) {
  if (!LookupOpenCommand(".dsw", InstallState.IdeCommand)) {
    LogLine("looked for the Visual Studio IDE: no program registered for .dsw files");
    return 0;
  }
  DWORD block[2048 / sizeof(DWORD)] = {};
  if (!GetFileVersionInfoA(InstallState.IdeCommand, 0, sizeof block, block)) {
    DWORD error = GetLastError();
    LogLine("looked for the Visual Studio IDE: %s, no version information, Win32 error code: %p",
            InstallState.IdeCommand, error);
    return 0;
  }
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block, "\\", &value, &length) || !value || length < sizeof(VS_FIXEDFILEINFO)) {
    LogLine("looked for the Visual Studio IDE: %s, no fixed version information", InstallState.IdeCommand);
    return 0;
  }
  DWORD version = static_cast<const VS_FIXEDFILEINFO*>(value)->dwProductVersionMS;
  int usable = HIWORD(version) >= 6;
  LogLine("looked for the Visual Studio IDE: %s, product version %u.%u, %s", InstallState.IdeCommand,
          HIWORD(version), LOWORD(version), usable ? "found" : "older than 6, not used");
  return usable;
}

int LocateTool(char* toolPath, const char* toolName, const char* extension, int* offPath) {
  if (SearchInto(nullptr, toolName, toolPath)) return 1;
  *offPath = 1;
  char directory[PathBufferSize];
  if (!LookupOpenCommand(extension, directory) || !CutAtLastBackslash(directory)) return 0;
  return SearchInto(directory, toolName, toolPath);
}

int FindFileInTree(char* directory, const char* toolName, char* foundPath) {
  if (SearchInto(directory, toolName, foundPath)) return 1;
  size_t end = lstrlenA(directory);
  if (!AppendText(directory, PathBufferSize, "\\*")) return 0;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(directory, &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int found = 0;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !IsSearchedSubdirectory(entry.cFileName))
      continue;
    directory[end] = '\0';
    if (AppendComponent(directory, PathBufferSize, entry.cFileName))
      found = FindFileInTree(directory, toolName, foundPath);
  } while (!found && FindNextFileA(find, &entry));
  FindClose(find);
  return found;
}

int FindFileUpward(const char* startPath, const char* toolName, int levels, char* foundPath) {
  char working[PathBufferSize];
  if (!CopyText(working, sizeof working, startPath)) return 0;
  for (int level = 0; level < levels; level++) {
    if (!CutAtLastBackslash(working)) return 0;
    size_t end = lstrlenA(working);
    if (end <= 3) return 0;  // a drive's root is never searched
    if (FindFileInTree(working, toolName, foundPath)) return 1;
    working[end] = '\0';
  }
  return 0;
}

void ToolchainProbe(void) {
  InstallStateRecord& s = InstallState;
  s.SelectIde = IdeVersionOk();

  // Visual C++: VCVARS32.BAT on the path or beside the ".cpp" program; else up to four folders
  // above the IDE.
  s.SelectVc = LocateTool(s.VcVarsPath, "VCVARS32.BAT", ".cpp", &s.VcOffPath);
  if (!s.SelectVc && LocateTool(s.VcVarsPath, "msdev.exe", ".dsw", &s.VcOffPath))
    s.SelectVc = FindFileUpward(s.VcVarsPath, "VCVARS32.BAT", 4, s.VcVarsPath);
  if (!s.SelectVc) s.VcVarsPath[0] = '\0';

  s.SelectBorland = LocateTool(s.BorlandToolPath, "bcc32.exe", ".cpp", &s.BorlandOffPath);

  // Watcom: on the path the compiler itself is enough; found only through the association, it
  // needs an ENV.BAT at most two folders above it.
  s.SelectWatcom = LocateTool(s.WatcomEnvPath, "wcl386.exe", ".cpp", &s.WatcomOffPath);
  if (s.SelectWatcom && s.WatcomOffPath)
    s.SelectWatcom = FindFileUpward(s.WatcomEnvPath, "ENV.BAT", 2, s.WatcomEnvPath);
  if (!s.SelectWatcom) s.WatcomEnvPath[0] = '\0';

  LogFinding("Visual C++ (VCVARS32.BAT)", s.SelectVc, s.VcVarsPath, s.VcOffPath);
  LogFinding("Borland C/C++ (bcc32.exe)", s.SelectBorland, s.BorlandToolPath, s.BorlandOffPath);
  LogFinding("Watcom C/C++ (wcl386.exe, ENV.BAT)", s.SelectWatcom,
             s.WatcomEnvPath, s.WatcomOffPath);
}
