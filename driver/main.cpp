// The installer's entry point. setup.exe links without the C runtime's start-up code: the loader
// calls this function directly, so nothing runs before it (no static constructors, no C runtime
// initialisation, no command-line parsing of the runtime's own). The installer needs none of it:
// its data is initialised at compile time, it reads the command line through GetCommandLineA, and
// the few C functions it and the compiler call (strlen, memchr and the like) come from msvcrt.dll,
// which initialises itself when it is loaded. driver/no_startup.ld makes the link fail if a
// static constructor, a C runtime initialiser, thread-local data or auto-imported DLL data is
// ever linked in.
#include "driver.h"

// Windows keeps the stack 4-byte aligned at the entry; the compiler may assume 16.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void SetupEntry(void) { RunInstaller(); }
