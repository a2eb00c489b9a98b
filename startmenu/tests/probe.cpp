// Runs the Start-menu subsystem's operations over an InstallState set from the arguments, in the
// order given, without the wizard. COM is initialised first and InstallDir, when given, is made
// the current directory before the first operation, as in an installation.
//   NAME=VALUE   InstallDir, MenuDir, ComSpec, ShortInstallDir, IdeCommand, VcVarsPath,
//                BorlandToolPath, WatcomEnvPath (texts); VcOffPath, BorlandOffPath, WatcomOffPath,
//                Legacy (0/1; Legacy also sets the switch prefix and the path quote)
//   entries=FILE the archive directory: one path a line (default: the built-in payload's)
//   nomoveex=FILE  MoveFileExA fails as where the system lacks it (ERROR_CALL_NOT_IMPLEMENTED);
//                each call appends "FROM>TO" and CR LF to FILE (a full path)
//   menu | ide | batch=vc|bc|wat | cmdline=vc|bc|wat | cd=PATH
//   link=NAME|TARGET|ARGS|ICON|INDEX|WORKDIR|DESC   MakeShortcut; "-" is null, TARGET "%comspec"
//                the ComSpec field itself
//   write=PATH|BYTES|REPLACE   WriteWholeFile of BYTES letters a to z over and over (REPLACE 0/1)
// Exits 0 after the last operation (1 when a message box was cancelled).
#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "payload.h"
#include "payload_info.h"
#include "startmenu.h"

namespace {

struct TextField {
  const char* name;
  char (InstallStateRecord::*field)[PathBufferSize];
};
const TextField TextFields[] = {
    {"InstallDir", &InstallStateRecord::InstallDir},     {"MenuDir", &InstallStateRecord::MenuDir},
    {"ComSpec", &InstallStateRecord::ComSpec},           {"ShortInstallDir", &InstallStateRecord::ShortInstallDir},
    {"IdeCommand", &InstallStateRecord::IdeCommand},     {"VcVarsPath", &InstallStateRecord::VcVarsPath},
    {"BorlandToolPath", &InstallStateRecord::BorlandToolPath}, {"WatcomEnvPath", &InstallStateRecord::WatcomEnvPath},
};
struct FlagField {
  const char* name;
  int InstallStateRecord::*field;
};
const FlagField FlagFields[] = {
    {"VcOffPath", &InstallStateRecord::VcOffPath},
    {"BorlandOffPath", &InstallStateRecord::BorlandOffPath},
    {"WatcomOffPath", &InstallStateRecord::WatcomOffPath},
    {"Legacy", &InstallStateRecord::LegacyShellMode},
};

[[noreturn]] void Usage(const char* what) {
  printf("probe: bad argument %s\n", what);
  fflush(stdout);
  exit(2);
}

// An archive image whose directory holds the lines of the file (no data).
void LoadEntries(const char* name) {
  FILE* list = fopen(name, "rb");
  if (!list) Usage(name);
  uint32_t at = DirectoryStart;
  char line[2048];
  while (fgets(line, sizeof line, list)) {
    size_t length = strcspn(line, "\r\n");
    if (at + EntryFixedSize + length > PayloadImageSize) Usage("entries: too many for the image");
    memset(PayloadImage + at, 0, EntryFixedSize - 1);
    memcpy(PayloadImage + at + EntryFixedSize - 1, line, length);
    PayloadImage[at + EntryFixedSize - 1 + length] = 0;
    at += EntryFixedSize + static_cast<uint32_t>(length);
  }
  fclose(list);
  UnpackedImageSize = at;
}

const EnvBatchTool* Tool(const char* name) {
  static const char* const Names[EnvBatchToolCount] = {"vc", "bc", "wat"};
  for (int i = 0; i < EnvBatchToolCount; i++)
    if (!strcmp(name, Names[i])) return &EnvBatchTools[i];
  Usage(name);
}

const char* MoveCallLog;

// MoveFileExA as Windows 95, 98 and Me export it: not implemented. Each call is logged.
BOOL WINAPI MissingMoveFileEx(LPCSTR existing, LPCSTR replacement, DWORD) {
  FILE* log = fopen(MoveCallLog, "ab");
  if (!log) Usage("nomoveex: cannot open the log");
  fprintf(log, "%s>%s\r\n", existing, replacement);
  fclose(log);
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return FALSE;
}

const char* Nullable(char* text) { return strcmp(text, "-") ? text : nullptr; }

void Link(char* spec) {
  char* part[7];
  for (int i = 0; i < 7; i++) {
    part[i] = spec;
    char* bar = spec ? strchr(spec, '|') : nullptr;
    if (!spec) Usage("link: seven fields");
    if (bar) *bar = '\0';
    spec = bar ? bar + 1 : nullptr;
  }
  const char* target = strcmp(part[1], "%comspec") ? part[1] : InstallState.ComSpec;
  MakeShortcut(part[0], target, Nullable(part[2]), Nullable(part[3]), atoi(part[4]), Nullable(part[5]),
               Nullable(part[6]));
}

void Write(char* spec) {
  char* bytes = strchr(spec, '|');
  char* replace = bytes ? strchr(bytes + 1, '|') : nullptr;
  if (!replace) Usage("write: three fields");
  *bytes++ = '\0';
  *replace++ = '\0';
  int length = atoi(bytes);
  char* text = static_cast<char*>(malloc(length > 0 ? length : 1));
  if (!text) Usage("write: too many bytes");
  for (int i = 0; i < length; i++) text[i] = static_cast<char>('a' + i % 26);
  WriteWholeFile(spec, text, length, atoi(replace));
  free(text);
}

}  // namespace

int main(int argc, char** argv) {
  SetInitialState();
  CoInitialize(nullptr);
  int first = 1;
  const char* entries = nullptr;
  for (; first < argc; first++) {
    char* eq = strchr(argv[first], '=');
    if (!eq) break;
    size_t nameLength = static_cast<size_t>(eq - argv[first]);
    int known = 0;
    for (const TextField& f : TextFields) {
      if (strlen(f.name) == nameLength && !strncmp(argv[first], f.name, nameLength)) {
        if (strlen(eq + 1) >= PathBufferSize) Usage(f.name);
        strcpy(InstallState.*f.field, eq + 1);
        known = 1;
      }
    }
    for (const FlagField& f : FlagFields) {
      if (strlen(f.name) == nameLength && !strncmp(argv[first], f.name, nameLength)) {
        InstallState.*f.field = atoi(eq + 1);
        known = 1;
      }
    }
    if (nameLength == 7 && !strncmp(argv[first], "entries", 7)) {
      entries = eq + 1;
      known = 1;
    }
    if (nameLength == 8 && !strncmp(argv[first], "nomoveex", 8)) {
      MoveCallLog = eq + 1;
      MoveFileExStandIn = MissingMoveFileEx;
      known = 1;
    }
    if (!known) break;  // an operation with a value
  }
  if (InstallState.LegacyShellMode) {
    InstallState.ShellSwitchPrefix = "/E:4096 ";
    InstallState.PathQuote = "\"";
  }
  if (entries) {
    LoadEntries(entries);
  } else {
    LocatePayload();
    UnpackInstallerPayload();
  }
  if (InstallState.InstallDir[0] && !SetCurrentDirectoryA(InstallState.InstallDir)) Usage("InstallDir: cannot enter");

  for (int i = first; i < argc; i++) {
    char* op = argv[i];
    if (!strcmp(op, "menu")) BuildStartMenu();
    else if (!strcmp(op, "ide")) AddIdeExampleShortcuts();
    else if (!strncmp(op, "batch=", 6)) WriteEnvBatch(Tool(op + 6));
    else if (!strncmp(op, "cmdline=", 8)) {
      const ExampleSet& set = ExampleSets[Tool(op + 8)->Set];
      AddCommandLineExampleShortcuts(set.FolderPrefix, set.BatchFile, set.MenuFolder);
    } else if (!strncmp(op, "cd=", 3)) {
      if (!SetCurrentDirectoryA(op + 3)) Usage(op);
    } else if (!strncmp(op, "link=", 5)) Link(op + 5);
    else if (!strncmp(op, "write=", 6)) Write(op + 6);
    else Usage(op);
  }
  printf("probe: done\n");
  fflush(stdout);
  return 0;
}
