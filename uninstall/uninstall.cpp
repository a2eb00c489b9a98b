// The uninstallation: the record is read and checked before anything is touched, the question is
// asked, each recorded file is removed while it still has the size and checksum it was written
// with, each recorded folder once it is empty (deepest first, never recursively), and at last the
// record and the program itself.
//
// A running program cannot delete its own file. So, when everything else is gone, the process
// moves its own file out of the installation folder into the temporary folder (same volume), which
// lets that folder go before the process ends. Before it removes anything it has started a copy of
// itself in the temporary folder, made from a handle opened with FILE_FLAG_DELETE_ON_CLOSE and
// inherited by the copy, so that the copy's file vanishes when the copy ends. The copy waits for
// this process to end and deletes its moved file (and, after exit code 0 when the move failed, the
// file in place and the folders that held it), and ends. What remains after this process has ended
// is that copy and the moved file, for the few milliseconds until the copy is done.
#include <windows.h>

#include "payload.h"
#include "record.h"
#include "uninstall.h"
#include "version.h"  // generated: the release's version

namespace {

const char UninstallCaption[] = "Norvale Kestrix Uninstall";
const char RecordName[] = "Uninstall.dat";
// The variable that makes a started copy the one that removes the program's file:
// "handle|file|folder|folder..." (the process handle to wait for, in hexadecimal).
const char HelperVariable[] = "KX_UNINSTALL_HELPER";
enum { HelperValueSize = 8 * PathBufferSize, LongestHelperWait = 30000 };

UninstallRecord Record;     // as read
UninstallRecord Remaining;  // what a later run still has to remove
char RecordText[RecordTextSize];
char ProgramPath[PathBufferSize];
char ProgramFolder[PathBufferSize];
char RecordPath[PathBufferSize];
int Quick;

// ---------------------------------------------------------------------------------------------
// Boxes: every box of the program besides AlertUser's problem boxes is shown here.

enum BoxKind { QuestionBox, RefusalBox, ClosingBox };

// In a silent run nothing is shown (the log says so) and the answer is Yes or OK.
int ShowBox(int kind, const char* text) {
  if (InstallState.SilentMode) {
    LogLine("message not shown: %s", text);
    return kind == QuestionBox ? IDYES : IDOK;
  }
  LogLine("message shown: %s", text);
  UINT style = kind == QuestionBox  ? MB_YESNO | MB_ICONQUESTION
               : kind == RefusalBox ? MB_OK | MB_ICONERROR
                                    : MB_OK | MB_ICONINFORMATION;
  int answer = MessageBoxA(nullptr, text, UninstallCaption, style | MB_SETFOREGROUND);
  if (kind == QuestionBox) LogLine(answer == IDYES ? "answered Yes" : "answered No");
  return answer;
}

// A record that cannot be trusted: told, and nothing removed.
[[noreturn]] void Refuse(const char* format, const char* a, const char* b) {
  char text[3 * PathBufferSize + 256];
  FormatText(text, sizeof text, format, a, b);
  ShowBox(RefusalBox, text);
  QuitInstaller(1);
}

// ---------------------------------------------------------------------------------------------
// The record.

int SameFolder(const char* a, const char* b) {
  if (EqualsIgnoringCase(a, b)) return 1;
  char longA[PathBufferSize], longB[PathBufferSize];
  DWORD la = GetLongPathNameA(a, longA, sizeof longA);
  DWORD lb = GetLongPathNameA(b, longB, sizeof longB);
  return la > 0 && la < sizeof longA && lb > 0 && lb < sizeof longB && EqualsIgnoringCase(longA, longB);
}

void ReadRecord(void) {
  HANDLE file = CreateFileA(RecordPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE)
    Refuse("The uninstall record %s cannot be read, so nothing was removed.", RecordPath, nullptr);
  DWORD got = 0;
  int read = ReadFile(file, RecordText, sizeof RecordText, &got, nullptr) && got < sizeof RecordText;
  CloseHandle(file);
  int fault = read ? ParseRecord(RecordText, got, &Record) : RecordDamaged;
  if (fault == RecordUnsafePath)
    Refuse("The uninstall record %s names a path outside the installation folder and the Start Menu folder, so "
           "nothing was removed.", RecordPath, nullptr);
  if (fault != RecordSound)
    Refuse("The uninstall record %s is damaged or incomplete, so nothing was removed.", RecordPath, nullptr);
  if (!SameFolder(Record.Roots[RootInstall], ProgramFolder))
    Refuse("The uninstall record %s belongs to the installation in %s, not to this folder, so nothing was removed.",
           RecordPath, Record.Roots[RootInstall]);
  LogLine("record %s: %i entries, Start-menu folder %s", RecordPath, Record.Count, Record.Roots[RootMenu]);
}

// ---------------------------------------------------------------------------------------------
// Removal.

// path in its long form (it names an existing folder), else as it stands, into out.
void LongForm(const char* path, char* out) {
  DWORD length = GetLongPathNameA(path, out, PathBufferSize);
  if (length == 0 || length >= PathBufferSize) CopyText(out, PathBufferSize, path);
}

// Is the folder the program's own or one above it (they can go only once the program's file has)?
// Compared in the long form of both, whatever form the record and the start gave them.
int HoldsProgram(const char* folder) {
  char path[PathBufferSize];
  LongForm(folder, path);
  size_t n = static_cast<size_t>(lstrlenA(path));
  char head[PathBufferSize];
  lstrcpynA(head, ProgramFolder, static_cast<int>(n + 1 < sizeof head ? n + 1 : sizeof head));
  return EqualsIgnoringCase(head, path) && (ProgramFolder[n] == '\0' || ProgramFolder[n] == '\\');
}

// 1: removed or gone; 0: kept (the user changed it, or a folder not empty); -1: failed (reported).
int RemoveFile(const char* path, const RecordEntry* entry, int* stop) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      LogLine("file gone already: %s", path);
      return 1;
    }
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    LogLine("file kept: %s (a folder)", path);
    return 0;  // a folder stands where the file was: the user's
  }
  uint32_t size = 0, crc = 0;
  if (ReadFileSizeAndCrc(path, &size, &crc)) {
    if (size != entry->Size || crc != entry->Crc) {
      LogLine("file kept: %s (changed: %u bytes, CRC-32 %p)", path, size, crc);
      return 0;
    }
    if (DeleteFileA(path)) {
      LogLine("file removed: %s", path);
      return 1;
    }
  }
  DWORD error = GetLastError();
  LogLine("file failed: %s, Win32 error code: %p", path, error);
  if (!AlertUserAnswer("Unable to remove file %s, Win32 error code: %p", path, error)) *stop = 1;
  return -1;
}

int RemoveFolder(const char* path, int* stop) {
  if (RemoveDirectoryA(path)) {
    LogLine("folder removed: %s", path);
    return 1;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 1;
  if (error == ERROR_DIR_NOT_EMPTY) {
    LogLine("folder kept: %s (not empty)", path);
    return 0;
  }
  LogLine("folder failed: %s, Win32 error code: %p", path, error);
  if (!AlertUserAnswer("Unable to remove folder %s, Win32 error code: %p", path, error)) *stop = 1;
  return -1;
}

// Removes what the record lists, but the folders that hold the program (they go last);
// Remaining gets what failed or was not tried, and the folders kept. The number of failures.
int RemoveRecorded(void) {
  static int order[MaxRecordEntries];
  RemovalOrder(&Record, order);
  StartRecord(&Remaining, Record.Roots[RootInstall], Record.Roots[RootMenu]);
  int failures = 0, stop = 0;
  for (int i = 0; i < Record.Count; i++) {
    const RecordEntry* entry = &Record.Entries[order[i]];
    char path[PathBufferSize];
    int result = 0;
    if (stop || !JoinRecordPath(&Record, entry, path)) {
      result = -1;
    } else if (entry->Kind == RecordFile) {
      result = RemoveFile(path, entry, &stop);
      if (result == 0) continue;  // the user's now: not listed again
    } else if (HoldsProgram(path)) {
      continue;  // in Held
    } else {
      result = RemoveFolder(path, &stop);
    }
    if (result < 0) failures++;
    if (result <= 0) AddRecordEntry(&Remaining, entry->Kind, entry->Root, entry->Path, entry->Size, entry->Crc);
  }
  return failures;
}

// The files below folder (recursively), the program's own file not counted.
int CountFiles(const char* folder, int depth) {
  char pattern[PathBufferSize];
  if (depth > 64 || FormatText(pattern, sizeof pattern, "%s\\*", folder) >= static_cast<int>(sizeof pattern)) return 0;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    if (!lstrcmpA(found.cFileName, ".") || !lstrcmpA(found.cFileName, "..")) continue;
    char path[PathBufferSize];
    if (FormatText(path, sizeof path, "%s\\%s", folder, found.cFileName) >= static_cast<int>(sizeof path)) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      count += CountFiles(path, depth + 1);
    else if (!EqualsIgnoringCase(path, ProgramPath) && !EqualsIgnoringCase(path, RecordPath))
      count++;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return count;
}

// ---------------------------------------------------------------------------------------------
// The program's own file.

// Where the program's file goes when everything else is gone: a name in the temporary folder
// (GetTempFileNameA makes it, empty, at once), and whether the copy that removes it runs.
char Temp[PathBufferSize];
char Moved[PathBufferSize];
int RemoverRuns;

// The folders of the record that hold the program (the installation folder itself): they can go
// only once the program's file has. Indices into Record.Entries, deepest first.
int Held[MaxRecordEntries];
int HeldCount;

void FindHeldFolders(void) {
  static int order[MaxRecordEntries];
  RemovalOrder(&Record, order);
  HeldCount = 0;
  for (int i = 0; i < Record.Count; i++) {
    char path[PathBufferSize];
    const RecordEntry* entry = &Record.Entries[order[i]];
    if (entry->Kind == RecordFolder && JoinRecordPath(&Record, entry, path) && HoldsProgram(path))
      Held[HeldCount++] = order[i];
  }
}

// Starts, before anything is removed (so that its start overlaps the removal), the copy of the
// program in the temporary folder that waits for this process to end. It then deletes Moved and,
// when this process ended with exit code 0 and its file is still in place (the move failed), that
// file and the held folders.
void StartRemover(void) {
  DWORD tempLength = GetTempPathA(sizeof Temp, Temp);
  if (tempLength == 0 || tempLength >= sizeof Temp || !GetTempFileNameA(Temp, "kxu", 0, Moved)) return;
  char copy[PathBufferSize];
  if (!GetTempFileNameA(Temp, "kxu", 0, copy)) {
    DeleteFileA(Moved);
    return;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  // Deleted when its last handle closes: this one, and the copy's inherited one at its end.
  if (CopyFileA(ProgramPath, copy, FALSE))
    file = CreateFileA(copy, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit, OPEN_EXISTING,
                       FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  HANDLE self = nullptr;
  static char value[HelperValueSize];
  int length = HelperValueSize;
  if (file != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                      SYNCHRONIZE | PROCESS_QUERY_INFORMATION, TRUE, 0)) {
    length = FormatText(value, sizeof value, "%p|%s|%s", static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(self)),
                        Moved, ProgramPath);
    for (int i = 0; i < HeldCount && length < HelperValueSize; i++) {
      char path[PathBufferSize];
      if (JoinRecordPath(&Record, &Record.Entries[Held[i]], path))
        length += FormatText(value + length, sizeof value - length, "|%s", path);
    }
  }
  char commandLine[PathBufferSize + 2];
  FormatText(commandLine, sizeof commandLine, "\"%s\"", copy);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (length < HelperValueSize && SetEnvironmentVariableA(HelperVariable, value) &&
      CreateProcessA(copy, commandLine, nullptr, nullptr, TRUE, 0, nullptr, Temp, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    RemoverRuns = 1;
  }
  SetEnvironmentVariableA(HelperVariable, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);  // the copy holds its own; without one it goes now
  else DeleteFileA(copy);
  if (self) CloseHandle(self);
  if (!RemoverRuns) DeleteFileA(Moved);
}

// Everything else is gone: the record goes, the program's file moves into the temporary folder
// (the same volume; otherwise it stays, for the copy), and the folders that held it go.
void RemoveProgram(void) {
  if (DeleteFileA(RecordPath)) LogLine("file removed: %s", RecordPath);
  if (!RemoverRuns || !MoveFileExA(ProgramPath, Moved, MOVEFILE_REPLACE_EXISTING)) {
    LogLine("program file left in place: %s", ProgramPath);
    return;
  }
  LogLine("program file moved to %s", Moved);
  for (int i = 0; i < HeldCount; i++) {
    char path[PathBufferSize];
    int stop = 0;
    if (JoinRecordPath(&Record, &Record.Entries[Held[i]], path)) RemoveFolder(path, &stop);
  }
}

// ---------------------------------------------------------------------------------------------
// The copy in the temporary folder.

// Deletes the file, waiting (bounded) while the ended process's image may still be mapped.
void DeleteWhenFree(const char* path) {
  for (int attempt = 0; attempt < 100; attempt++) {
    if (DeleteFileA(path)) return;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    Sleep(20);
  }
}

// value: "handle|moved|program|folder|..." as StartRemover made it.
[[noreturn]] void RunRemover(char* value) {
  char* fields[MaxRecordEntries + 3];
  int count = 0;
  fields[count++] = value;
  for (char* c = value; *c && count < static_cast<int>(sizeof fields / sizeof fields[0]); c++) {
    if (*c == '|') {
      *c = '\0';
      fields[count++] = c + 1;
    }
  }
  if (count < 3) QuitInstaller(1);
  uint32_t number = 0;
  for (const char* c = fields[0]; *c; c++)
    number = number << 4 | static_cast<uint32_t>(*c <= '9' ? *c - '0' : *c - 'A' + 10);
  HANDLE process = reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(number));
  DWORD code = 1;
  if (WaitForSingleObject(process, LongestHelperWait) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code))
    code = 1;
  DeleteWhenFree(fields[1]);
  if (code == 0) {
    // Removed whole: the program's file goes too, if it could not be moved, and the folders it kept.
    DeleteWhenFree(fields[2]);
    for (int i = 3; i < count; i++) RemoveDirectoryA(fields[i]);
  }
  QuitInstaller(0);
}

}  // namespace

[[noreturn]] void RunUninstaller(void) {
  BoxCaption = UninstallCaption;
  static char helper[HelperValueSize];
  DWORD helperLength = GetEnvironmentVariableA(HelperVariable, helper, sizeof helper);
  if (helperLength > 0 && helperLength < sizeof helper) RunRemover(helper);

  DWORD length = GetModuleFileNameA(nullptr, ProgramPath, sizeof ProgramPath);
  if (length == 0 || length >= sizeof ProgramPath) QuitInstaller(1);
  static char line[32768];  // the longest command line Windows passes
  lstrcpynA(line, GetCommandLineA(), sizeof line);
  UninstallOptions options;
  ParseUninstallCommand(line, ProgramPath, &options);
  InstallState.SilentMode = options.Silent;
  if (options.LogFile) StartRunLog(options.LogFile, "Norvale Kestrix uninstall " KX_VERSION_TEXT);
  if (options.Command == UninstallInvalid) {
    LogLine("command line refused: %s", options.Refused ? options.Refused : "");
    AlertUser("Invalid command line parameter");
    QuitInstaller(1);
  }
  Quick = options.Command != UninstallAsk;
  char folder[PathBufferSize];
  LongForm(ProgramPath, folder);  // the record names the long forms
  CopyText(ProgramPath, sizeof ProgramPath, folder);
  CutAtLastBackslash(folder);
  LongForm(folder, ProgramFolder);
  if (!CopyText(RecordPath, sizeof RecordPath, ProgramFolder) || !AppendComponent(RecordPath, sizeof RecordPath, RecordName))
    QuitInstaller(1);

  ReadRecord();
  if (!Quick) {
    char question[3 * PathBufferSize];
    FormatText(question, sizeof question, "Remove Norvale Kestrix from %s and its Start Menu folder %s?",
               Record.Roots[RootInstall], Record.Roots[RootMenu]);
    if (ShowBox(QuestionBox, question) != IDYES) QuitInstaller(1);
  }

  FindHeldFolders();
  StartRemover();
  // From here on something may be removed: Cancel in a box ends with "removed in part".
  CancelExitCode = 2;
  if (RemoveRecorded() > 0) {
    for (int i = 0; i < HeldCount; i++) {
      const RecordEntry* entry = &Record.Entries[Held[i]];
      AddRecordEntry(&Remaining, entry->Kind, entry->Root, entry->Path, 0, 0);
    }
    int n = FormatRecord(&Remaining, RecordText, sizeof RecordText);
    if (n >= 0) WriteWholeFile(RecordPath, RecordText, n, 1);
    LogLine("entries left in the record: %i", Remaining.Count);
    QuitInstaller(2);
  }

  int keptInstall = CountFiles(Record.Roots[RootInstall], 0);
  int kept = keptInstall + CountFiles(Record.Roots[RootMenu], 0);
  LogLine("files kept: %i", kept);
  if (!Quick) {
    char text[3 * PathBufferSize + 128];
    const char* where = keptInstall ? Record.Roots[RootInstall] : Record.Roots[RootMenu];
    int n = FormatText(text, sizeof text, "Norvale Kestrix has been removed.");
    if (kept == 1)
      FormatText(text + n, sizeof text - n, "\n1 file that you added or changed was kept in %s.", where);
    else if (kept)
      FormatText(text + n, sizeof text - n, "\n%i files that you added or changed were kept in %s.", kept, where);
    ShowBox(ClosingBox, text);
  }
  RemoveProgram();
  QuitInstaller(0);
}
