// The ground floor of the installer, below every subsystem: the one global InstallState record,
// the table of example sets, message boxes, the exit, the text formatter, the bounded text
// helpers and the length rule of folders.
//
// Two libraries: plain logic (InstallState, ExampleSets, FormatText, FormatTextV, the text
// helpers, the folder length rule and the log's line format; no Windows calls, built natively
// for the unit tests too) and the Windows part (AlertUser, QuitInstaller, FileExistsIn,
// CreateFolder, CreateAndEnterFolder, WriteWholeFile, the run's log).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------------------------------------
// InstallState: everything the run knows, for the whole process. Flags are 0 or 1; texts are
// NUL-terminated ANSI strings in buffers of PathBufferSize (259 characters and the NUL).

enum { PathBufferSize = 260 };

struct InstallStateRecord {
  char InstallDir[PathBufferSize];
  char MenuDir[PathBufferSize];
  void* ProgramsRoot;  // shell item id list of the Programs folder, or null
  char ComSpec[PathBufferSize];
  int LegacyShellMode;
  const char* ShellSwitchPrefix;  // "" or "/E:4096 "
  const char* PathQuote;          // "" or "\""
  char ShortInstallDir[PathBufferSize];
  char IdeCommand[PathBufferSize];
  char VcVarsPath[PathBufferSize];
  char BorlandToolPath[PathBufferSize];
  char WatcomEnvPath[PathBufferSize];
  int VcOffPath, BorlandOffPath, WatcomOffPath;
  int SelectIde, SelectVc, SelectBorland, SelectWatcom, SelectDelphi;
  int ExamplesFirstVisit;
  int WizardFinished;
  uint32_t DirectoryCursor;  // offset of the next directory entry in the archive image
  int ReplaceAll;
  int QuickMode;
  int SilentMode;      // /silent: no window and no box; every message goes to the log instead
  int SilentFailures;  // failures a silent run logged instead of showing (its exit code 2)
};

extern InstallStateRecord InstallState;

// Gives the fields of InstallState whose initial value is not zero that value (the texts
// ShellSwitchPrefix and PathQuote empty, every Select flag and ExamplesFirstVisit 1,
// DirectoryCursor at the first directory entry); the rest starts as zeros. Called once, first
// thing in the run, and by every test program that uses the record.
void SetInitialState(void);

// The example sets of the payload, in their fixed order (the wizard's check boxes, the extraction
// filter, the batch files and the Start-menu folders all use this one table).
enum { SetIde, SetVc, SetBorland, SetWatcom, SetDelphi, ExampleSetCount };

struct ExampleSet {
  int InstallStateRecord::*Flag;  // its Select flag
  const char* FolderPrefix;       // archive folder, ending in a backslash; null for Delphi
  int CheckBox;                   // id of its box on the example-projects page
  const char* BatchFile;          // environment batch file in InstallDir; null: none
  const char* MenuFolder;         // Start-menu sub-folder of its shortcuts; null: none
  const char* OptionName;         // its name in /examples= and in the log; null for Delphi
};

extern const ExampleSet ExampleSets[ExampleSetCount];

// Caption of every message box of the installer.
extern const char InstallerCaption[];

// The longest message AlertUser shows; longer ones are replaced by "Internal: Error message too long".
enum { MaxMessageLength = 256 };

// ---------------------------------------------------------------------------------------------
// Plain logic.

// printf-style formatter of every message, path and written text. Conversions: %s (null prints
// "(null)"), %i and %d (signed 32-bit decimal), %u, %x, %X, %o, %c, %p (a 32-bit value as eight
// upper-case hex digits), %%. Flags, width, precision and size letters are accepted and ignored.
// At any other character inside a conversion (or the end of the format) formatting stops and the
// rest of the format, from that conversion's percent sign on, is copied unchanged.
//
// Writes at most outSize - 1 characters and a NUL (nothing when outSize is 0). Returns the length
// the complete result has, so a result >= outSize means it was cut to fit.
int FormatText(char* out, size_t outSize, const char* format, ...);
int FormatTextV(char* out, size_t outSize, const char* format, va_list values);

// Copies text into buffer (size bytes) when it fits with its NUL: 1. Otherwise 0, and buffer
// holds the empty text.
int CopyText(char* buffer, size_t size, const char* text);

// Appends tail to the text in buffer (size bytes) when the result fits with its NUL: 1.
// Otherwise 0, and buffer is unchanged.
int AppendText(char* buffer, size_t size, const char* tail);

// Appends a backslash and name to path (size bytes) when the result fits: 1. Otherwise 0, and
// path is unchanged.
int AppendComponent(char* path, size_t size, const char* name);

// Cuts path at its last backslash (the backslash goes too): 1. No backslash: 0, path unchanged.
int CutAtLastBackslash(char* path);

// ASCII-only case-insensitive equality.
int EqualsIgnoringCase(const char* a, const char* b);

// The parameters of a command line after its program, in both forms administrators write a
// value with blanks: /dir="C:\Program Files\Kestrix" and "/dir=C:\Program Files\Kestrix".
// Blanks (spaces) separate parameters; a double quote opens or closes a quoted part, in which
// blanks belong to the parameter; the quotes are removed (a backslash is an ordinary character).
// Takes the parameter at *cursor, cut in place, and moves *cursor behind it; null at the end.
char* NextParameter(char** cursor);

// Does the parameter begin with "/" and name (lower case; the parameter's letters ASCII case
// folded), then "=" or its end? Then *value is what follows the "=" (null without one).
int IsNamedParameter(const char* parameter, const char* name, const char** value);

// The length rule of every folder the installer creates or enters: its full path may have at
// most LongestFolderPath characters. fullLength is what GetFullPathNameA answered for it (the
// length, or the size it needs when that is more than the buffer; 0 when it failed, and error
// is then its last error: Wine fails with ERROR_FILENAME_EXCED_RANGE for a path of 260 or more).
enum { LongestFolderPath = 258 };
int IsFolderPathTooLong(uint32_t fullLength, uint32_t error);

// The run's log: one line an event, "SECONDS.MMM  text" and CR LF, where the seconds are the
// time since the start (right-aligned in five places and growing beyond them). The text's line
// breaks are written as \n (a CR LF as one), so that every event stays one line; a text that does
// not fit outSize is cut and ends in "...", and the line always ends in CR LF. Returns the line's
// length without its NUL (a size below LogLineMinimum holds no line: 0, and out is empty when
// it has room for the NUL).
enum { LogLineSize = 1024, LogLineMinimum = 32 };
int FormatLogLine(char* out, size_t outSize, uint32_t elapsedMs, const char* text);

// ---------------------------------------------------------------------------------------------
// Windows.

// The caption of every box: InstallerCaption while this is null; a program may set its own first
// thing.
extern const char* BoxCaption;

// Formats a message and shows it in the OK/Cancel warning box; Cancel ends the run with exit
// code CancelExitCode (1 while it is 0; a program may set another), so AlertUser returns only after OK (or
// when the box could not be shown). The message and the answer go to the log. In a silent run
// nothing is shown: the message is logged as not shown, counted in SilentFailures, and AlertUser
// returns as after OK.
extern unsigned CancelExitCode;
void AlertUser(const char* format, ...);

// The same box, whose answer is given back instead: 1 after OK (or when the box could not be
// shown, or in a silent run), 0 after Cancel.
int AlertUserAnswer(const char* format, ...);

// Ends the process with the exit code, without clean-up; the exit code is the log's last line.
[[noreturn]] void QuitInstaller(unsigned exitCode);

// The run's log (FormatLogLine gives its lines). OpenRunLog creates the file (an older one is
// replaced; others may read it meanwhile) and starts the clock of its lines: 1, or 0 with
// GetLastError. Every LogLine is written at once, so that a run that is killed leaves its log up
// to that point; without an open log it does nothing. A line that cannot be written counts as a
// failure of a silent run.
int OpenRunLog(const char* path);
void LogLine(const char* format, ...);

// Opens the log (OpenRunLog) and writes its first lines: the title (the program and its
// version), the module, the local time, the command line, the Windows version with the ANSI and
// OEM code pages, and the start directory. A log that cannot be opened is told in a box ("Cannot
// create log file", unless the run is silent) and ends the run with exit code 1.
void StartRunLog(const char* path, const char* title);

// 1 if directory\name (or name alone, when directory is null) names an existing file or folder.
int FileExistsIn(const char* directory, const char* name);

// CreateDirectoryA and SetCurrentDirectoryA, refused (0, GetLastError ERROR_FILENAME_EXCED_RANGE)
// for a folder whose full path breaks the length rule: the creation's result is not examined,
// the result is the change's. CreateFolder only creates (its result is CreateDirectoryA's). A
// folder made is logged with its full path. With made, *made tells whether the folder was
// created by this call.
int CreateAndEnterFolder(const char* path, int* made = nullptr);
int CreateFolder(const char* path);

// Writes length bytes of text as the file path (relative to the current directory or full),
// whole or not at all: under a temporary name in the same folder first, moved to path only when
// every byte is written and the file closed. With replaceExisting an older file of that name is
// replaced; without it one is kept (also one that appeared since the caller looked, silently).
// 1 when the file was written and moved into place. A failure is reported, naming path and the
// Windows error code ("Cannot create file %s, ..." or "Unable to write file %s, ..."; a temporary
// file that cannot be made because something stands under its name is named itself), and the
// temporary file is removed.
int WriteWholeFile(const char* path, const char* text, int length, int replaceExisting);

#ifdef _WIN32
#include <windows.h>
// What WriteWholeFile replaces an older file with: MoveFileExA while this is null. A test program
// sets a stand-in that fails as MoveFileExA does where the system lacks it (Windows 95, 98 and
// Me: ERROR_CALL_NOT_IMPLEMENTED), so that the way round it, delete and move, runs for real.
typedef BOOL(WINAPI* MoveFileExFunction)(LPCSTR existing, LPCSTR replacement, DWORD flags);
extern MoveFileExFunction MoveFileExStandIn;
#endif
