// The uninstall program, Uninstall.exe: a program of its own, built on the base, the payload's
// CRC and the uninstall record; never on the wizard or the installer's driver. It removes what
// the record lists while each file is still as the installation wrote it, the folders the
// installations made once they are empty, and at last its record and itself.
//
// ParseUninstallCommand is plain logic (no Windows calls), built natively for the unit tests.
#pragma once

#include "base.h"

// What the command line asks for.
enum UninstallCommand {
  UninstallAsk,      // no parameter: the question first, the closing box last
  UninstallQuick,    // "/quick" in any letter case, alone: neither
  UninstallSilent,   // "/silent", then at most one "/log=FILE": no window and no box at all
  UninstallInvalid,  // anything else
};

struct UninstallOptions {
  int Command;          // an UninstallCommand
  int Silent;           // "/silent" came first: nothing is shown, also when the rest is refused
  const char* LogFile;  // /log=FILE after /silent (null: none)
  const char* Refused;  // the first parameter refused, for the log (null: none)
};

// Reads the command line (as GetCommandLineA gives it), cut in place: the texts of options point
// into it. The program's own token is moduleName when the line begins with it byte for byte (a
// path with blanks, unquoted), else up to the first blank, or the quoted text when it begins with
// a double quote. The parameters after it are taken as NextParameter takes them, so a value with
// blanks stands in double quotes around the value or around the whole parameter.
void ParseUninstallCommand(char* line, const char* moduleName, UninstallOptions* options);

#ifdef _WIN32
// The entry point's only call: runs the uninstallation (or, in the copy it starts in the
// temporary folder, the removal of its own file) and ends the process with 0 (removed), 1
// (nothing removed) or 2 (removed in part).
[[noreturn]] void RunUninstaller(void);
#endif
