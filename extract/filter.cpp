// Which example sets an entry belongs to: plain logic over the Select flags, built natively too.
#include <string.h>

#include "extract.h"

namespace {

// Each fragment ends in a backslash, so "Demomsvc\" never matches inside "Demomsvcx\".
struct ExampleFilterRow {
  int InstallStateRecord::*Flag;
  const char* Fragment;
};

const ExampleFilterRow ExampleFilter[] = {
    {&InstallStateRecord::SelectIde, "Demomsdev\\"},
    {&InstallStateRecord::SelectVc, "Demomsvc\\"},
    {&InstallStateRecord::SelectBorland, "Demobc\\"},
    {&InstallStateRecord::SelectWatcom, "Demowat\\"},
};

}  // namespace

int IsExcludedExample(const InstallStateRecord* state, const char* path) {
  for (const ExampleFilterRow& row : ExampleFilter) {
    if (state->*row.Flag == 0 && strstr(path, row.Fragment) != nullptr) return 1;
  }
  return 0;
}
