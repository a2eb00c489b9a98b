// Start menu, shortcuts and environment files: the shell-link maker, the Start-menu folder with its
// fixed entries and the uninstall page, the example shortcuts and the environment batch files.
//
// The texts of every written file and the names and arguments of the example shortcuts come from
// the plain builders below (no Windows calls; built natively for the unit tests). Every builder
// writes into a buffer of the size it is given and reports a value that does not fit instead of
// cutting it. The Windows part (after _WIN32) saves links through the shell's link object and
// writes the files.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base.h"

enum {
  UninstallPageTemplateLength = 849,  // the page's text with its four "%s" still in it
  UninstallPageSize = UninstallPageTemplateLength + 4 * PathBufferSize,
  BatchLineSize = 600,          // lines 2 and 3 with a 259-character folder, each % of it doubled
  IdeArgumentsSize = 520,       // "IDE" "workspace"
  CommandArgumentsSize = 260,   // [/E:4096 ]/k "base\batch"
  InternetShortcutSize = 1024,  // the .url file
};

// The HRESULT that reports a path, name or argument too long for its buffer: the value of
// ERROR_FILENAME_EXCED_RANGE (206) as an HRESULT, 0x800700CE.
const int32_t ValueTooLongResult = static_cast<int32_t>(0x800700CEu);

// The maker's web-site address of the Internet shortcut (a build-time setting).
extern const char WebSiteAddress[];

// ---------------------------------------------------------------------------------------------
// Plain logic. Each builder returns the length written (without the NUL), or -1 when the text
// does not fit outSize (the buffer then holds no usable text).

// "Uninstall.html": the 18-line page with menuDir, installDir, menuDir, installDir put in.
int BuildUninstallPage(char* out, size_t outSize, const char* menuDir, const char* installDir);

// "Norvale Web Site.url": "[InternetShortcut]" and "URL=" address, each ended by CR LF.
int BuildInternetShortcut(char* out, size_t outSize, const char* address);

// The environment batch files, in the order the driver writes them (Visual C++, Borland, Watcom).
enum ToolLineKind {
  CallLine,  // CALL "value"
  PathLine,  // SET PATH=value;%PATH%   (value: the folder that holds the path field's file)
};

struct EnvBatchTool {
  int Set;                                          // row of ExampleSets: Select flag and batch file
  int InstallStateRecord::*OffPath;                 // set: the tool line is written
  char (InstallStateRecord::*PathField)[PathBufferSize];  // what detection found; empty: nothing
  const char* Placeholder;                          // the value when the path field is empty
  ToolLineKind Kind;
};

enum { EnvBatchToolCount = 3 };
extern const EnvBatchTool EnvBatchTools[EnvBatchToolCount];

// The tool line with its CR LF: 0 (nothing written) when the tool's off-path flag is clear.
// found is the tool's path field as the file is to name it (WriteEnvBatch passes the form cmd
// reads back as written).
// Outside legacy mode a path line whose folder holds & | < > ^ % ( or ) takes the quoted form
// SET "PATH=folder;%PATH%" (each % of the folder doubled); the placeholder, which the user is to
// replace, is written as it stands.
int BuildToolLine(char* out, size_t outSize, const EnvBatchTool* tool, const char* found,
                  const InstallStateRecord* state);

// Lines 2 and 3 with their CR LF: "SET BRANTOR=" ShortInstallDir, then the PATH line with
// PathQuote around its two parts. Outside legacy mode a folder holding & | < > ^ % ( or ) is written
// in cmd's quoted form instead, so that cmd takes it literally: SET "BRANTOR=folder" (each %
// doubled) and SET "PATH=%BRANTOR%\Bin;%PATH%".
int BuildEnvLines(char* out, size_t outSize, const InstallStateRecord* state);

// MakeShortcut's path rule: 1 when target is set as given (it begins with a backslash, its second
// character is a colon, or it contains "://"); the command interpreter (the ComSpec field itself)
// is recognised by the caller.
int IsTargetTakenAsGiven(const char* target);

// installDir + "\" + relative into out (installDir alone when relative is empty); 0 when it does
// not fit.
int JoinUnderInstallDir(char* out, size_t outSize, const char* installDir, const char* relative);

// One example shortcut derived from an archive entry path.
enum ExampleShortcutPlan {
  SkipEntry,     // not an example of this kind (or nothing to name a shortcut after)
  MakeEntry,     // LinkName, WorkingSubdir and Arguments are filled
  EntryTooLong,  // a part does not fit its buffer; LinkName is filled when it fit, else empty
};

struct ExampleShortcut {
  char LinkName[PathBufferSize];
  char WorkingSubdir[PathBufferSize];  // relative to InstallDir; empty: InstallDir itself
  char Arguments[IdeArgumentsSize];
};

// A workspace: the path contains ".dsw". The link is the name part with its last four characters
// replaced by ".lnk", its working directory the directory part, its arguments "ide" "name".
// A name part shorter than four characters is no workspace file (the ".dsw" lies in a folder
// name): skipped. A workspace without a directory part works in InstallDir itself.
int PlanIdeShortcut(const char* entryPath, const char* ideCommand, ExampleShortcut* plan);

// A command-line example: the path contains "Makefile" and setPrefix. The link is named after the
// last component of the directory part (".pif" in legacy mode, else ".lnk"), works in the
// directory part, and its arguments are switchPrefix "/k " and "baseDir\batchName" in double
// quotes (at most CommandArgumentsSize - 1 characters; outside legacy mode a baseDir holding one of
// & < > ( ) @ ^ | gets two pairs, so that cmd keeps one). A Makefile directly in the set's folder
// is that folder's project: its link is named after the set's folder.
int PlanCommandLineShortcut(const char* entryPath, const char* setPrefix, const char* batchName,
                            const char* baseDir, const char* switchPrefix, int legacyShellMode,
                            ExampleShortcut* plan);

#ifdef _WIN32
#include <windows.h>

// ---------------------------------------------------------------------------------------------
// Windows. COM is initialised on the calling thread (the wizard does it). Every problem is told
// through AlertUser at once; nothing is passed up.

// Saves one shell link under linkName in the current directory. Relative targets and working
// directories lie under InstallDir; a target that is the ComSpec field itself starts from the
// template "Bin\Prompt.lnk" outside legacy mode. Null arguments, iconFile, workingSubdir or
// description are left unset (iconIndex counts only with an iconFile). A failure is reported as
// "Error creating shortcut %s, return code: %i".
void MakeShortcut(const char* linkName, const char* target, const char* arguments, const char* iconFile,
                  int iconIndex, const char* workingSubdir, const char* description);

// Writes "Uninstall.html" into the current directory (InstallDir), creates and enters MenuDir and
// makes the fixed entries whose condition files InstallDir holds. MenuDir is then the current
// directory (InstallDir still, when it could not be entered: the fixed entries are made there).
// The page and the Internet shortcut replace older ones, each whole or reported.
void BuildStartMenu(void);

// Writes length bytes of text as the file path (relative to the current directory or full),
// whole or not at all: under a temporary name in the same folder first, moved to path only when
// every byte is written and the file closed. With replaceExisting an older file of that name is
// replaced; without it one is kept (also one that appeared since the caller looked, silently).
// A failure is reported, naming path and the Windows error code ("Cannot create file %s, ..." or
// "Unable to write file %s, ..."; a temporary file that cannot be made because something stands
// under its name is named itself), and the temporary file is removed.
void WriteWholeFile(const char* path, const char* text, int length, int replaceExisting);

// What WriteWholeFile replaces an older file with: MoveFileExA while this is null. A test program
// sets a stand-in that fails as MoveFileExA does where the system lacks it (Windows 95, 98 and
// Me: ERROR_CALL_NOT_IMPLEMENTED), so that the way round it, delete and move, runs for real.
typedef BOOL(WINAPI* MoveFileExFunction)(LPCSTR existing, LPCSTR replacement, DWORD flags);
extern MoveFileExFunction MoveFileExStandIn;

// One shortcut per workspace of the archive, in MenuDir's "Visual Studio Demos". A sub-folder
// that cannot be entered is reported and gets no shortcuts: they would land in another set's
// folder and replace its links of the same names.
void AddIdeExampleShortcuts(void);

// One command-prompt shortcut per Makefile under setPrefix, in MenuDir\folderName (none, after
// the message, when that folder cannot be entered).
void AddCommandLineExampleShortcuts(const char* setPrefix, const char* batchName, const char* folderName);

// Writes the tool chain's batch file into InstallDir unless a file of that name is there already,
// in the OEM code page that cmd reads it in; whole or reported.
void WriteEnvBatch(const EnvBatchTool* tool);

// path as a batch file names it, into out (PathBufferSize characters): its short (8.3) form when
// it holds a letter the OEM code page lacks (cmd reads batch files in that code page, and short
// names are made of its characters) or, with blankToo, a blank; path itself when it needs no
// short form or the lookup gives none that fits.
void ShortFormForBatch(const char* path, int blankToo, char* out);
#endif
