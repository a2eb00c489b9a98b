// Runs the tool-chain detection, or one of its lookups, and prints what it found, one
// NAME=VALUE line each; the last line, "handles=N", is how many more handles the process holds
// after the same work was done three times more (0: every key and enumeration was closed).
//   kx_toolchain_probe probe                      ToolchainProbe and the InstallState fields
//   kx_toolchain_probe lookup EXT...              LookupOpenCommand per extension: EXT=found|command
//   kx_toolchain_probe locate TOOL EXT            LocateTool (offPath starts at 0)
//   kx_toolchain_probe tree DIRECTORY TOOL        FindFileInTree, and the directory it leaves
//   kx_toolchain_probe upward START TOOL LEVELS   FindFileUpward
#include <windows.h>

#include "toolchain.h"

namespace {

int Print = 1;

void Line(const char* format, ...) {
  if (!Print) return;
  char text[1024];
  va_list values;
  va_start(values, format);
  int length = FormatTextV(text, sizeof text - 2, format, values);
  va_end(values);
  if (length > static_cast<int>(sizeof text) - 3) length = sizeof text - 3;
  text[length++] = '\r';
  text[length++] = '\n';
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

int Number(const char* text) {
  int value = 0;
  for (; *text >= '0' && *text <= '9'; text++) value = value * 10 + (*text - '0');
  return value;
}

// How many handles this process holds: the valid values among the first 2048 handle values.
// Handles are given out lowest free value first, and a few dozen are in use. (Under Wine
// GetProcessHandleCount reports 0, and the system-wide handle list is no safe way either.)
int HandleCount() {
  int count = 0;
  for (ULONG_PTR value = 4; value < 4 * 2048; value += 4) {
    DWORD flags;
    count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
  }
  return count;
}

// A path buffer as the functions get it, prefilled so that a write that should not happen shows.
void Untouched(char* buffer) { lstrcpyA(buffer, "(untouched)"); }

int Work(int argc, char** argv) {
  const char* mode = argv[1];
  if (lstrcmpA(mode, "probe") == 0 && argc == 2) {
    const InstallStateRecord& s = InstallState;
    ToolchainProbe();
    Line("IdeCommand=%s", s.IdeCommand);
    Line("SelectIde=%i", s.SelectIde);
    Line("VcVarsPath=%s", s.VcVarsPath);
    Line("VcOffPath=%i", s.VcOffPath);
    Line("SelectVc=%i", s.SelectVc);
    Line("BorlandToolPath=%s", s.BorlandToolPath);
    Line("BorlandOffPath=%i", s.BorlandOffPath);
    Line("SelectBorland=%i", s.SelectBorland);
    Line("WatcomEnvPath=%s", s.WatcomEnvPath);
    Line("WatcomOffPath=%i", s.WatcomOffPath);
    Line("SelectWatcom=%i", s.SelectWatcom);
    Line("SelectDelphi=%i", s.SelectDelphi);
  } else if (lstrcmpA(mode, "lookup") == 0) {
    for (int i = 2; i < argc; i++) {
      char command[PathBufferSize];
      Untouched(command);
      int found = LookupOpenCommand(argv[i], command);
      Line("%s=%i|%s", argv[i], found, command);
    }
  } else if (lstrcmpA(mode, "locate") == 0 && argc == 4) {
    char path[PathBufferSize];
    Untouched(path);
    int offPath = 0;
    int found = LocateTool(path, argv[2], argv[3], &offPath);
    Line("found=%i", found);
    Line("path=%s", path);
    Line("offPath=%i", offPath);
  } else if (lstrcmpA(mode, "tree") == 0 && argc == 4) {
    char directory[PathBufferSize], path[PathBufferSize];
    if (lstrlenA(argv[2]) >= PathBufferSize) return 2;
    lstrcpyA(directory, argv[2]);
    Untouched(path);
    int found = FindFileInTree(directory, argv[3], path);
    Line("found=%i", found);
    Line("path=%s", path);
    Line("directory=%s", directory);
  } else if (lstrcmpA(mode, "upward") == 0 && argc == 5) {
    char path[PathBufferSize];
    Untouched(path);
    int found = FindFileUpward(argv[2], argv[3], Number(argv[4]), path);
    Line("found=%i", found);
    Line("path=%s", path);
  } else {
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetInitialState();
  if (argc < 2 || Work(argc, argv) != 0) {
    Line("usage: kx_toolchain_probe probe | lookup EXT... | locate TOOL EXT | tree DIR TOOL | "
         "upward START TOOL LEVELS");
    return 2;
  }
  // The first run opened whatever the system keeps open for good (the classes root, loaded
  // modules); three more must not add a single handle.
  Print = 0;
  int before = HandleCount();
  for (int i = 0; i < 3; i++) Work(argc, argv);
  int after = HandleCount();
  Print = 1;
  Line("handles=%i", after - before);
  return 0;
}
