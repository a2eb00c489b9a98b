// Tool-chain detection: finds the Visual Studio IDE, Visual C++ (VCVARS32.BAT), Borland C/C++
// (bcc32.exe) and Watcom C/C++ (wcl386.exe, ENV.BAT) through the search path and the registry's
// file associations below HKEY_CLASSES_ROOT. Reads only; shows nothing; whatever is not found is
// reported as not found.
//
// Every path, key path and command lives in a buffer of PathBufferSize characters. A key path, a
// command or a search path that would not fit makes that lookup come out "not found": nothing is
// ever used cut.
#pragma once

#include <stddef.h>

#include "base.h"

// ---------------------------------------------------------------------------------------------
// Plain logic.

// Cleans a command registered for a shell verb, in place: a leading double quote is removed, the
// text is cut at the first double quote that remains, then trailing spaces are removed.
//   "C:\Dev\App.exe" "%1"  ->  C:\Dev\App.exe
//   C:\Dev\App.exe "%1"    ->  C:\Dev\App.exe
//   C:\Dev\App.exe /x %1   ->  C:\Dev\App.exe /x %1   (unquoted arguments stay)
void CleanCommand(char* command);

// 1 when a directory entry of this name is searched by the tree search: not "." nor ".."
// (exact), nor "MSDN" nor "Common" (ASCII case ignored).
int IsSearchedSubdirectory(const char* name);

#ifdef _WIN32
// ---------------------------------------------------------------------------------------------
// Windows: HKEY_CLASSES_ROOT (read only), the search path and the file system.

// The whole detection: fills the tool paths, the OffPath flags and the Select flags of the IDE,
// Visual C++, Borland and Watcom in InstallState (SelectDelphi is not touched).
void ToolchainProbe(void);

// The program that the first shell verb registered for the extension (".dsw") runs, in the
// registry's enumeration order of the verbs (the Shell key's default verb is not consulted),
// cleaned by CleanCommand, into command (PathBufferSize). 0 when any key or value of the chain
// is missing, the class name is empty, or a key path or the command would not fit its buffer;
// command is then empty.
int LookupOpenCommand(const char* extension, char* command);

// Fills InstallState.IdeCommand with the program registered for ".dsw" and returns 1 when that
// file's product version (the fixed version information) is 6 or later.
int IdeVersionOk(void);

// Looks for toolName on the standard search path (the program's own directory, the current
// directory, the system directories, the Windows directory, PATH); when it is not there, sets
// *offPath to 1 and looks in the directory of the program registered for the extension. Writes
// toolPath (PathBufferSize) only when the tool is found.
int LocateTool(char* toolPath, const char* toolName, const char* extension, int* offPath);

// Depth-first search for toolName in directory, the directory itself before its subdirectories
// (in enumeration order; MSDN and Common skipped). directory is a PathBufferSize buffer that the
// search extends and leaves extended; a subdirectory whose path would not fit is not searched.
// Writes foundPath (PathBufferSize) only when found.
int FindFileInTree(char* directory, const char* toolName, char* foundPath);

// FindFileInTree in the folder that holds startPath's last component, then in its parent, up to
// levels folders; a drive's root (a folder of 3 characters or fewer) is never searched.
// foundPath (PathBufferSize) may be the same buffer as startPath.
int FindFileUpward(const char* startPath, const char* toolName, int levels, char* foundPath);
#endif
