// The one global record of the run, with its initial values.
#include "base.h"
#include "payloadformat.h"

// Starts a run with all five example sets selected and the directory cursor at DirectoryStart,
// since it holds an offset into the archive image, not an entry number. C++ requires these
// designated initializers to keep the field order of InstallStateRecord.
InstallStateRecord InstallState = {
    .InstallDir = "",
    .MenuDir = "",
    .ProgramsRoot = nullptr,
    .ComSpec = "",
    .LegacyShellMode = 0,
    .ShellSwitchPrefix = "",
    .PathQuote = "",
    .ShortInstallDir = "",
    .IdeCommand = "",
    .VcVarsPath = "",
    .BorlandToolPath = "",
    .WatcomEnvPath = "",
    .VcOffPath = 0,
    .BorlandOffPath = 0,
    .WatcomOffPath = 0,
    .SelectIde = 1,
    .SelectVc = 1,
    .SelectBorland = 1,
    .SelectWatcom = 1,
    .SelectDelphi = 1,
    .ExamplesFirstVisit = 1,
    .WizardFinished = 0,
    .DirectoryCursor = DirectoryStart,
    .ReplaceAll = 0,
    .QuickMode = 0,
};
