// The environment batch files: one per chosen command-line tool chain, never over an existing one
// (the user may have corrected it by hand).
#include <windows.h>

#include "startmenu.h"

void WriteEnvBatch(const EnvBatchTool* tool) {
  const char* name = ExampleSets[tool->Set].BatchFile;
  if (FileExistsIn(InstallState.InstallDir, name)) return;
  char path[PathBufferSize];
  if (FormatText(path, sizeof path, "%s\\%s", InstallState.InstallDir, name) >= static_cast<int>(sizeof path))
    return;

  // Both texts are made before the file is: a line that does not fit leaves no half-written file.
  char toolLine[BatchLineSize];
  char envLines[BatchLineSize];
  int toolLength = BuildToolLine(toolLine, sizeof toolLine, tool, &InstallState);
  int envLength = BuildEnvLines(envLines, sizeof envLines, &InstallState);
  if (toolLength < 0 || envLength < 0) return;

  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written;
  if (toolLength > 0) WriteFile(file, toolLine, static_cast<DWORD>(toolLength), &written, nullptr);
  WriteFile(file, envLines, static_cast<DWORD>(envLength), &written, nullptr);
  CloseHandle(file);
}
