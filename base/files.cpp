// The files the programs write themselves (the uninstall page, the Internet shortcut, the batch
// files, the uninstall program and its record): each is written whole under a temporary name
// beside it and only then moved to its own name, so that a full disk, a failed write or a process
// ended halfway never leaves a cut file where the user or a shortcut looks for it.
#include <windows.h>

#include "base.h"

namespace {

// The temporary name: path with the extension of its last component replaced by "$$$" (".$$$"
// appended when it has none), so it lies in the same folder and is never longer than path with
// an extension of three letters or more. A stale one left by an ended run is simply rewritten.
int TemporaryName(char* out, size_t outSize, const char* path) {
  int length = lstrlenA(path);
  int dot = -1;
  for (int i = length - 1; i >= 0 && path[i] != '\\' && path[i] != '/' && path[i] != ':'; i--) {
    if (path[i] == '.') {
      dot = i;
      break;
    }
  }
  int stem = dot >= 0 ? dot : length;
  if (static_cast<size_t>(stem) + 5 > outSize) return 0;
  CopyMemory(out, path, stem);
  CopyMemory(out + stem, ".$$$", 5);
  return 1;
}

// A WriteFile that wrote fewer bytes than asked without failing leaves GetLastError at 0 (a
// full disk under Wine): that is a full disk.
DWORD WriteError(void) {
  DWORD error = GetLastError();
  return error ? error : ERROR_DISK_FULL;
}

// Moves temporary to path over an older file of that name. Windows 95, 98 and Me have no
// MoveFileExA (it fails there with ERROR_CALL_NOT_IMPLEMENTED): there the older file is deleted
// and the new one moved. No older file is no obstacle; one that cannot be deleted gives the error.
BOOL MoveOverOlderFile(const char* temporary, const char* path) {
  MoveFileExFunction moveEx = MoveFileExStandIn ? MoveFileExStandIn : MoveFileExA;
  if (moveEx(temporary, path, MOVEFILE_REPLACE_EXISTING)) return TRUE;
  if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return FALSE;
  if (!DeleteFileA(path) && GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;
  return MoveFileA(temporary, path);
}

}  // namespace

MoveFileExFunction MoveFileExStandIn;

int WriteWholeFile(const char* path, const char* text, int length, int replaceExisting) {
  char temporary[PathBufferSize];
  if (!TemporaryName(temporary, sizeof temporary, path)) {
    LogLine("file failed: %s, Win32 error code: %p", path, static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
    AlertUser("Cannot create file %s, Win32 error code: %p", path, static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
    return 0;
  }
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Something standing under the temporary name (a folder, a file that may not be written) is
    // what the user has to move away: that is the name the message gives.
    const char* named = GetFileAttributesA(temporary) != INVALID_FILE_ATTRIBUTES ? temporary : path;
    LogLine("file failed: %s, Win32 error code: %p", named, error);
    AlertUser("Cannot create file %s, Win32 error code: %p", named, error);
    return 0;
  }

  DWORD written = 0;
  SetLastError(0);
  int whole = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) &&
              written == static_cast<DWORD>(length);
  DWORD error = whole ? 0 : WriteError();
  if (!CloseHandle(file) && whole) {
    whole = 0;
    error = GetLastError();
  }
  if (!whole) {
    DeleteFileA(temporary);
    LogLine("file failed: %s, Win32 error code: %p", path, error);
    AlertUser("Unable to write file %s, Win32 error code: %p", path, error);
    return 0;
  }

  char full[PathBufferSize];
  DWORD fullLength = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (fullLength == 0 || fullLength >= sizeof full) lstrcpynA(full, path, sizeof full);
  if (replaceExisting ? MoveOverOlderFile(temporary, path) : MoveFileA(temporary, path)) {
    LogLine("file written: %s (%i bytes)", full, length);
    return 1;
  }
  error = GetLastError();
  DeleteFileA(temporary);
  // A file that appeared under the name since the caller looked is kept, as one found before.
  if (!replaceExisting && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
    LogLine("file kept: %s (exists)", full);
    return 0;
  }
  LogLine("file failed: %s, Win32 error code: %p", full, error);
  AlertUser("Cannot create file %s, Win32 error code: %p", path, error);
  return 0;
}
