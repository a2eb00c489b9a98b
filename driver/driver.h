// The installer driver, on top of every subsystem: the entry point's run sequence, the progress
// window's phase line and the command line. Everything else the run shares (InstallState, the
// example sets, AlertUser, FormatText, the log and the text helpers) is the base's (base.h).
//
// SplitCommandLineText, ParseCommandLine, RefusalText and IsLegacyShell are plain
// logic (no Windows calls) and are built natively for the unit tests; the rest calls Windows.
#pragma once

#include "base.h"
#include "../wizard/wizard.h"

// ---------------------------------------------------------------------------------------------
// Plain logic.

// Splits a command line in place (blanks separate tokens, a leading double quote makes a token
// that ends at the next double quote; an unquoted start that equals moduleName byte for byte is
// one token even with blanks). Slot 0 receives moduleName; slots 1 .. maxTokens - 1 point into
// line. Returns the number of tokens found, the program token included. rest, when given,
// receives where the text after the last token taken begins (behind its terminator), untouched.
int SplitCommandLineText(char* line, const char* moduleName, int maxTokens, char** slots, char** rest = nullptr);

enum RunMode { InteractiveRun, QuickRun, SilentRun };

enum CommandLineRefusal {
  CommandLineSound,
  UnknownParameter,   // a parameter the mode does not know
  MissingValue,       // no "=" or nothing after it
  UnknownValue,       // /examples= or /replace= with a value they do not know
  RepeatedParameter,  // a parameter given twice, or an example set named twice
  ValueTooLong,       // a folder or log file of more than 259 characters
};

// Room for the longest command line Windows passes.
enum { CommandLineSize = 32768 };

// What the command line asks for. The mode is decided by the first parameter as the splitting
// rule takes it (SplitCommandLineText): "/quick" or "/silent" in any letter case; anything else
// is the interactive run, which takes one parameter, /log=FILE. After /quick only /log=FILE is
// looked at (other words are ignored); after /silent come /dir=, /menu=, /examples=,
// /replace= and /log=, each at most once, in any order and letter case. The first fault found
// is the refusal; the parameters after it are still read for /log=, so that the log can say it.
struct RunOptions {
  int Mode;             // a RunMode
  int Refusal;          // a CommandLineRefusal
  const char* Refused;  // the refused parameter as written, without its quotes
  const char* LogFile;  // null: no log
  int ReplaceAll;       // /replace=all
  UnattendedChoices Choices;
  char Text[CommandLineSize];  // the parameters point in here
};

void ParseCommandLine(const char* line, const char* moduleName, RunOptions* options);

// The refusal as the log says it ("unknown parameter").
const char* RefusalText(int refusal);

// Do the last four characters of a COMSPEC value read ".com" (ASCII case folded)?
int IsLegacyShell(const char* comSpec);

// ---------------------------------------------------------------------------------------------
// Windows.

// The entry point's only call: runs the whole installation and ends the process.
[[noreturn]] void RunInstaller(void);

// ParseCommandLine over GetCommandLineA and the module file name.
void ReadCommandLine(RunOptions* options);

// Sets the phase line of the progress window, if it is open; logs the phase.
void ShowPhase(const char* text);
