// The uninstall program's entry point: like setup.exe it links without the C runtime's start-up
// code (driver/no_startup.ld fails the link on anything that would need it).
#include "uninstall.h"

// Windows keeps the stack 4-byte aligned at the entry; the compiler may assume 16.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void UninstallEntry(void) { RunUninstaller(); }
