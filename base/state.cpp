// The one global record of the run, with its initial values.
#include "base.h"
#include "payloadformat.h"

// Zeros as the process starts (a record with initialisers would take its 2 KB in the file, zeros
// take none); SetInitialState gives the other fields their initial values.
InstallStateRecord InstallState;

void SetInitialState(void) {
  InstallState.ShellSwitchPrefix = "";
  InstallState.PathQuote = "";
  InstallState.SelectIde = 1;
  InstallState.SelectVc = 1;
  InstallState.SelectBorland = 1;
  InstallState.SelectWatcom = 1;
  InstallState.SelectDelphi = 1;
  InstallState.ExamplesFirstVisit = 1;
  InstallState.DirectoryCursor = DirectoryStart;
}
