// A file's size and CRC-32 as it lies on disk: what the installer records for a file the shell
// saved, and what the uninstall program compares with the record before it removes a file.
#include <windows.h>

#include "payload.h"
#include "record.h"

int ReadFileSizeAndCrc(const char* path, uint32_t* size, uint32_t* crc) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  uint8_t chunk[4096];
  uint32_t total = 0;
  uint32_t value = 0;
  int ok = 1;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      ok = 0;
      break;
    }
    if (got == 0) break;
    value = Crc32(chunk, got, value);
    total += got;
  }
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!ok) {
    SetLastError(error);
    return 0;
  }
  *size = total;
  *crc = value;
  return 1;
}
