// The length rule of folders. Windows keeps the current directory with a trailing backslash in
// 260 characters with its NUL, so it refuses one of 259 characters or more; Wine accepts 259 and
// then overruns its heap on the next process start or large allocation. The installer therefore
// neither creates nor enters a folder whose full path is longer than LongestFolderPath.
#include "base.h"

namespace {
const uint32_t FilenameExcedRange = 206;  // ERROR_FILENAME_EXCED_RANGE
}

int IsFolderPathTooLong(uint32_t fullLength, uint32_t error) {
  if (fullLength == 0) return error == FilenameExcedRange;  // other failures: left to the call itself
  return fullLength > LongestFolderPath;
}
