// The installer driver, on top of every subsystem: the entry point's run sequence, the progress
// window's phase line and the command line. Everything else the run shares (InstallState, the
// example sets, AlertUser, FormatText and the text helpers) is the base's (base.h).
//
// SplitCommandLineText and IsLegacyShell are plain logic (no Windows calls) and are built
// natively for the unit tests; the rest calls Windows.
#pragma once

#include "base.h"

// ---------------------------------------------------------------------------------------------
// Plain logic.

// Splits a command line in place (blanks separate tokens, a leading double quote makes a token
// that ends at the next double quote; an unquoted start that equals moduleName byte for byte is
// one token even with blanks). Slot 0 receives moduleName; slots 1 .. maxTokens - 1 point into
// line. Returns the number of tokens found, the program token included.
int SplitCommandLineText(char* line, const char* moduleName, int maxTokens, char** slots);

// Do the last four characters of a COMSPEC value read ".com" (ASCII case folded)?
int IsLegacyShell(const char* comSpec);

// ---------------------------------------------------------------------------------------------
// Windows.

// The entry point's only call: runs the whole installation and ends the process.
[[noreturn]] void RunInstaller(void);

// Splits GetCommandLineA into at most maxTokens slots; slot 0 is the module file name.
int SplitCommandLine(int maxTokens, char** slots);

// Sets the phase line of the progress window, if it is open.
void ShowPhase(const char* text);
