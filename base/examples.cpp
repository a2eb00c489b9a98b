// The example sets: which flag chooses each, where its files lie in the archive, its box on the
// example-projects page, its batch file and its Start-menu folder.
#include "base.h"

const ExampleSet ExampleSets[ExampleSetCount] = {
    {&InstallStateRecord::SelectIde, "Demomsdev\\", 105, nullptr, "Visual Studio Demos", "ide"},
    {&InstallStateRecord::SelectVc, "Demomsvc\\", 205, "VarsVC.bat", "Visual C++ (Command Line) Demos", "vc"},
    {&InstallStateRecord::SelectBorland, "Demobc\\", 305, "VarsBC.bat", "Borland C++ Demos", "bc"},
    {&InstallStateRecord::SelectWatcom, "Demowat\\", 405, "VarsWAT.bat", "Watcom C++ Demos", "wat"},
    {&InstallStateRecord::SelectDelphi, nullptr, 505, nullptr, nullptr, nullptr},
};
