// Tool-chain detection: finds the Visual Studio IDE, Visual C++ (VCVARS32.BAT), Borland C/C++
// (bcc32.exe) and Watcom C/C++ (wcl386.exe, ENV.BAT) through the search path and the registry's
// file associations below HKEY_CLASSES_ROOT. Reads only; shows nothing; whatever is not found is
// reported as not found.
#pragma once

#include "driver.h"

#ifdef _WIN32
// The whole detection: fills the tool paths, the OffPath flags and the Select flags of the IDE,
// Visual C++, Borland and Watcom in InstallState (SelectDelphi is not touched).
void ToolchainProbe(void);
#endif
