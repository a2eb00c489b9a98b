// The environment batch files: one per chosen command-line tool chain, never over an existing one
// (the user may have corrected it by hand).
#include <windows.h>
#include <string.h>

#include "record.h"
#include "startmenu.h"

namespace {

int IsAscii(const char* text, int length) {
  for (int i = 0; i < length; i++)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return 0;
  return 1;
}

// The ANSI text in the OEM code page, which cmd reads a batch file in (a letter the OEM code page
// lacks becomes its nearest one there). ASCII text is copied as it stands. The length in out, or
// -1 when the conversion fails.
int ToOemCodePage(const char* text, int length, char* out, int outSize) {
  if (IsAscii(text, length)) {
    if (length > outSize) return -1;
    CopyMemory(out, text, length);
    return length;
  }
  WCHAR wide[BatchLineSize];
  int wideLength = MultiByteToWideChar(CP_ACP, 0, text, length, wide, BatchLineSize);
  if (wideLength <= 0) return -1;
  int oemLength = WideCharToMultiByte(CP_OEMCP, 0, wide, wideLength, out, outSize, nullptr, nullptr);
  return oemLength > 0 ? oemLength : -1;
}

// 1 when every character of the ANSI text has its own place in the OEM code page (no nearest
// letter, no default character), so cmd reads it back from a batch file as written.
int IsOemText(const char* text) {
  int length = lstrlenA(text);
  if (IsAscii(text, length)) return 1;
  WCHAR wide[PathBufferSize];
  int wideLength = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, length, wide, PathBufferSize);
  if (wideLength <= 0) return 0;
  char oem[2 * PathBufferSize];
  BOOL lossy = FALSE;
  int oemLength =
      WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, wideLength, oem, sizeof oem, nullptr, &lossy);
  return oemLength > 0 && !lossy;
}

}  // namespace

void ShortFormForBatch(const char* path, int blankToo, char* out) {
  if ((blankToo && strchr(path, ' ')) || !IsOemText(path)) {
    DWORD length = GetShortPathNameA(path, out, PathBufferSize);
    if (length > 0 && length < PathBufferSize) return;
  }
  lstrcpynA(out, path, PathBufferSize);
}

void WriteEnvBatch(const EnvBatchTool* tool) {
  const char* name = ExampleSets[tool->Set].BatchFile;
  if (FileExistsIn(InstallState.InstallDir, name)) {
    LogLine("file kept: %s\\%s (exists)", InstallState.InstallDir, name);
    return;
  }
  char path[PathBufferSize];
  if (FormatText(path, sizeof path, "%s\\%s", InstallState.InstallDir, name) >= static_cast<int>(sizeof path)) {
    AlertUser("Cannot create file %s\\%s, Win32 error code: %p", InstallState.InstallDir, name,
              static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
    return;
  }

  // Both texts are made before the file is: a line that does not fit leaves no half-written file.
  char line[BatchLineSize];
  char toolLine[2 * BatchLineSize];
  char envLines[2 * BatchLineSize];
  char toolPath[PathBufferSize];
  ShortFormForBatch(InstallState.*tool->PathField, 0, toolPath);
  int toolLength = BuildToolLine(line, sizeof line, tool, toolPath, &InstallState);
  if (toolLength > 0) toolLength = ToOemCodePage(line, toolLength, toolLine, sizeof toolLine);
  int envLength = BuildEnvLines(line, sizeof line, &InstallState);
  if (envLength > 0) envLength = ToOemCodePage(line, envLength, envLines, sizeof envLines);
  if (toolLength < 0 || envLength < 0) return;

  // One text, written whole; a batch file that appeared meanwhile is the user's and stays.
  char text[sizeof toolLine + sizeof envLines];
  CopyMemory(text, toolLine, toolLength);
  CopyMemory(text + toolLength, envLines, envLength);
  if (WriteWholeFile(path, text, toolLength + envLength, 0))
    RecordMadeFile(path, text, static_cast<uint32_t>(toolLength + envLength));
}
