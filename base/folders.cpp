// Creating and entering folders under the length rule (IsFolderPathTooLong): the full path is
// what GetFullPathNameA makes of the name against the current directory.
#include <windows.h>

#include "base.h"

namespace {

// 0, with GetLastError ERROR_FILENAME_EXCED_RANGE, when the folder's full path is too long.
int FolderPathFits(const char* path) {
  char full[PathBufferSize];
  DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (!IsFolderPathTooLong(length, length ? 0 : GetLastError())) return 1;
  SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return 0;
}

}  // namespace

int CreateFolder(const char* path) {
  if (!FolderPathFits(path)) return 0;
  return CreateDirectoryA(path, nullptr) != 0;
}

int CreateAndEnterFolder(const char* path, int* made) {
  if (made) *made = 0;
  if (!FolderPathFits(path)) return 0;
  int created = CreateDirectoryA(path, nullptr) != 0;  // it may exist already
  if (made) *made = created;
  return SetCurrentDirectoryA(path) != 0;
}
