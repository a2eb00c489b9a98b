// Creating and entering folders under the length rule (IsFolderPathTooLong): the full path is
// what GetFullPathNameA makes of the name against the current directory.
#include <windows.h>

#include "base.h"

namespace {

// 0, with GetLastError ERROR_FILENAME_EXCED_RANGE, when the folder's full path is too long; the
// full path into full (PathBufferSize; the path itself when it has none).
int FolderPathFits(const char* path, char* full) {
  DWORD length = GetFullPathNameA(path, PathBufferSize, full, nullptr);
  if (length == 0 || length >= PathBufferSize) lstrcpynA(full, path, PathBufferSize);
  if (!IsFolderPathTooLong(length, length ? 0 : GetLastError())) return 1;
  SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return 0;
}

// CreateDirectoryA, the folder logged when it was made; GetLastError stays the call's.
int MakeFolder(const char* path, const char* full) {
  if (!CreateDirectoryA(path, nullptr)) return 0;
  LogLine("folder made: %s", full);
  SetLastError(ERROR_SUCCESS);
  return 1;
}

}  // namespace

int CreateFolder(const char* path) {
  char full[PathBufferSize];
  if (!FolderPathFits(path, full)) return 0;
  return MakeFolder(path, full);
}

int CreateAndEnterFolder(const char* path, int* made) {
  if (made) *made = 0;
  char full[PathBufferSize];
  if (!FolderPathFits(path, full)) return 0;
  int created = MakeFolder(path, full);  // it may exist already
  if (made) *made = created;
  return SetCurrentDirectoryA(path) != 0;
}
