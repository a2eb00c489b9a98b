// Writing one archive entry: the example filter, the output file and its folders, the CRC check,
// the one write and the ReleaseStamp time stamps.
#include <string.h>
#include <windows.h>

#include "base.h"
#include "extract.h"
#include "payload.h"
#include "record.h"

namespace {

// The time every written file gets: ReleaseStamp read as local time, converted to UTC.
void StampReleaseTime(HANDLE file) {
  FILETIME local = {0, 0};
  FILETIME utc = {0, 0};
  DosDateTimeToFileTime(ReleaseStampDate, ReleaseStampTime, &local);
  LocalFileTimeToFileTime(&local, &utc);
  SetFileTime(file, &utc, &utc, &utc);
}

// Tries to create the directory buffer[0..end), and when that fails its own parents first and
// then it once more. buffer is restored before returning; GetLastError is left as the last
// attempt set it. A folder too long to be made (ERROR_FILENAME_EXCED_RANGE) ends the chain: no
// parent is made for it.
int CreateDirectoryChain(char* buffer, size_t end) {
  char saved = buffer[end];
  buffer[end] = '\0';
  int made = CreateFolder(buffer);
  if (!made && GetLastError() != ERROR_FILENAME_EXCED_RANGE) {
    char* parentEnd = strrchr(buffer, '\\');
    if (parentEnd != nullptr && CreateDirectoryChain(buffer, static_cast<size_t>(parentEnd - buffer)))
      made = CreateFolder(buffer);
  }
  if (made) RecordMadeFolder(buffer);
  buffer[end] = saved;
  return made;
}

// Set by OpenTargetFile when the handle it gives is of an existing file, truncated: the entry then
// replaces that file.
int OpenedExisting;

}  // namespace

int EnsureParentDirs(const char* path) {
  if (strrchr(path, '\\') == nullptr) return 0;
  // One bounded copy of the path; the chain cuts it in place at each backslash.
  char buffer[PathBufferSize];
  size_t length = strlen(path);
  if (length >= sizeof buffer) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  memcpy(buffer, path, length + 1);
  return CreateDirectoryChain(buffer, static_cast<size_t>(strrchr(buffer, '\\') - buffer));
}

HANDLE OpenTargetFile(const char* path, const uint8_t* data, uint32_t size) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, InstallState.ReplaceAll ? CREATE_ALWAYS : CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_ALWAYS over an existing file succeeds with ERROR_ALREADY_EXISTS.
  if (file != INVALID_HANDLE_VALUE) {
    OpenedExisting = InstallState.ReplaceAll && GetLastError() == ERROR_ALREADY_EXISTS;
    return file;
  }

  DWORD error = GetLastError();
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
      if (EnsureParentDirs(path)) return OpenTargetFile(path, data, size);
      error = GetLastError();  // of the last directory attempt
      LogLine("file failed: %s, Win32 error code: %p", path, error);
      AlertUser("Unable to create directory %s, Win32 error code: %p", path, error);
      return INVALID_HANDLE_VALUE;
    case ERROR_ACCESS_DENIED:
      LogLine("file failed: %s, Win32 error code: %p", path, error);
      AlertUser("Access denied writing file %s, skipping", path);
      return INVALID_HANDLE_VALUE;
    case ERROR_FILE_EXISTS: {
      if (!ConfirmReplace(path, data, size)) return INVALID_HANDLE_VALUE;
      // Read after the dialog, so that a "Yes to All" outlives this one retry.
      int replaceAll = InstallState.ReplaceAll;
      InstallState.ReplaceAll = 1;
      file = OpenTargetFile(path, data, size);
      InstallState.ReplaceAll = replaceAll;
      return file;
    }
    default:
      LogLine("file failed: %s, Win32 error code: %p", path, error);
      AlertUser("Cannot create file %s, Win32 error code: %p", path, error);
      return INVALID_HANDLE_VALUE;
  }
}

void ExtractNextEntry(void) {
  // Taking the entry moves the cursor past it first, so every call consumes exactly one entry.
  ArchiveEntry entry;
  if (!TakeArchiveEntry(PayloadImage, UnpackedImageSize, &InstallState.DirectoryCursor, &entry)) return;
  if (IsExcludedExample(&InstallState, entry.Path)) return;

  // An entry whose data reaches outside the image belongs to a damaged installer, which the
  // payload check reported before the first entry: there are no bytes to write, so it is skipped
  // before any file is created or an existing one touched.
  if (!entry.DataInImage) return;

  // Checked before the file is created or an older one truncated, so that Cancel leaves neither
  // an empty file nor an emptied one; after OK the data is written all the same.
  if (PayloadCrc16(entry.Data, entry.DataSize, 0) != entry.DataCrc)
    AlertUser("CRC check failed for file %s", entry.Path);

  HANDLE file = OpenTargetFile(entry.Path, entry.Data, entry.DataSize);
  if (file == INVALID_HANDLE_VALUE) return;

  int replaced = OpenedExisting;
  DWORD written = 0;
  BOOL ok = WriteFile(file, entry.Data, entry.DataSize, &written, nullptr);
  if (!ok || written != entry.DataSize) {
    DWORD error = GetLastError();  // a full disk gives a short write with error 0
    LogLine("file failed: %s, %u of %u bytes written, Win32 error code: %p", entry.Path, written, entry.DataSize, error);
    AlertUser("Unable to write file %s, Win32 error code: %p", entry.Path, error);
  } else {
    LogLine("file %s: %s (%u bytes)", replaced ? "replaced" : "written", entry.Path, entry.DataSize);
    RecordMadeFile(entry.Path, entry.Data, entry.DataSize);
  }

  StampReleaseTime(file);
  CloseHandle(file);
}
