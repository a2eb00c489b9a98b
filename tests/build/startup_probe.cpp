// Linked into variants of setup.exe by the setup.startup_guard tests (never built by default).
// Each variant carries one thing that only C runtime start-up code would make work, and its link
// must fail with the message of driver/no_startup.ld. KxStartupProbe is kept by the link (-u).
#include <windows.h>

#if defined(KX_PROBE_ctor)
// Dynamic initialisation of a global: a static constructor.
static DWORD ProbeTicks = GetTickCount();
extern "C" DWORD KxStartupProbe(void) { return ProbeTicks; }
#elif defined(KX_PROBE_crt)
// A C runtime initialiser in the section the runtime's start-up walks.
static void ProbeInit(void) {}
__attribute__((used, section(".CRT$XCU"))) static void (*ProbeInitEntry)(void) = ProbeInit;
extern "C" void* KxStartupProbe(void) { return reinterpret_cast<void*>(ProbeInitEntry); }
#elif defined(KX_PROBE_import)
// Data of msvcrt.dll declared without dllimport: the linker imports it through a runtime
// pseudo-relocation, which the start-up code would patch.
extern "C" int _fmode;
extern "C" int KxStartupProbe(void) { return _fmode; }
#endif
