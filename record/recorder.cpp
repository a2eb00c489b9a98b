// The installer's side of the uninstall record: each thing an interactive installation makes is
// added as it is made, and the record is written whole at the end, merged with the record of an
// earlier installation into the same folder. Beside it, Uninstall.exe from its own resource.
#include <windows.h>

#include "payload.h"
#include "record.h"

namespace {

UninstallRecord Made;       // what this run made
UninstallRecord Earlier;    // the record found in InstallDir
int Recording;              // set by BeginRecord: nothing of a /quick run is recorded
char RecordText[RecordTextSize];

const char ProgramName[] = "Uninstall.exe";
const char RecordName[] = "Uninstall.dat";

// The uninstall program's image (an archive image of one entry): it is at most 16 KB.
enum { UninstallImageCapacity = 64 * 1024 };
uint8_t UninstallImage[UninstallImageCapacity];

// The full form of a path (relative to the current directory) into out; 0 when it does not fit.
int FullPath(const char* path, char* out) {
  DWORD length = GetFullPathNameA(path, PathBufferSize, out, nullptr);
  return length > 0 && length < PathBufferSize;
}

void Record(int kind, const char* path, uint32_t size, uint32_t crc) {
  char full[PathBufferSize];
  char relative[PathBufferSize];
  if (!Recording || !FullPath(path, full)) return;
  int root = LocateInRecord(&Made, full, relative);
  if (root >= 0) AddRecordEntry(&Made, kind, root, relative, size, crc);
}

// The record already in InstallDir, when it is sound: 1.
int ReadEarlierRecord(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD got = 0;
  int read = ReadFile(file, RecordText, sizeof RecordText, &got, nullptr) && got < sizeof RecordText;
  CloseHandle(file);
  return read && ParseRecord(RecordText, got, &Earlier) == RecordSound;
}

}  // namespace

void BeginRecord(void) {
  char install[PathBufferSize];
  char menu[PathBufferSize];
  if (!FullPath(InstallState.InstallDir, install) || !FullPath(InstallState.MenuDir, menu)) return;
  StartRecord(&Made, install, menu);
  Recording = 1;
}

void RecordMadeFolder(const char* path) { Record(RecordFolder, path, 0, 0); }

void RecordMadeFile(const char* path, const void* data, uint32_t size) {
  uint32_t crc = 0;
  if (data)
    crc = Crc32(static_cast<const uint8_t*>(data), size, 0);
  else if (!ReadFileSizeAndCrc(path, &size, &crc))
    return;
  Record(RecordFile, path, size, crc);
}

// Both files are written by their names in InstallDir, entered first (it was entered before the
// archive's files were written), as the uninstall page is: so a folder whose path with the name
// would not fit a path buffer still gets them, as it gets the page.
void WriteUninstallProgram(void) {
  if (!Recording) return;
  const char* path = ProgramName;
  uint32_t size = 0;
  const uint8_t* container = LocateUninstallProgram(&size);
  ArchiveEntry entry;
  uint32_t cursor = DirectoryStart;
  uint32_t imageSize = container ? UnpackPayload(container, size, UninstallImage, sizeof UninstallImage) : 0;
  if (!container || !TakeArchiveEntry(UninstallImage, imageSize, &cursor, &entry) || !entry.DataInImage ||
      PayloadCrc16(entry.Data, entry.DataSize, 0) != entry.DataCrc) {
    AlertUser("Cannot create file %s, the uninstall program in this installer is damaged", path);
    return;
  }
  WriteWholeFile(path, reinterpret_cast<const char*>(entry.Data), static_cast<int>(entry.DataSize), 1);
}

void WriteUninstallRecord(void) {
  if (!Recording) return;
  const char* path = RecordName;
  if (!SetCurrentDirectoryA(InstallState.InstallDir)) {
    DWORD error = GetLastError();
    AlertUser("Cannot create file %s\\%s, Win32 error code: %p", InstallState.InstallDir, RecordName, error);
    return;
  }
  // A record that is not sound, or of another folder, is replaced: what it listed is not known.
  if (ReadEarlierRecord(path) && MergeRecords(&Earlier, &Made)) CopyMemory(&Made, &Earlier, sizeof Made);
  int length = FormatRecord(&Made, RecordText, sizeof RecordText);
  if (length < 0) {
    AlertUser("Cannot create file %s, Win32 error code: %p", path, static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
    return;
  }
  WriteWholeFile(path, RecordText, length, 1);
}
