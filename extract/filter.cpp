// Which example sets an entry belongs to: plain logic over the Select flags, built natively too.
#include <string.h>

#include "extract.h"

// Each folder prefix ends in a backslash, so "Demomsvc\" never matches inside "Demomsvcx\".
int IsExcludedExample(const InstallStateRecord* state, const char* path) {
  for (const ExampleSet& set : ExampleSets) {
    if (set.FolderPrefix && state->*set.Flag == 0 && strstr(path, set.FolderPrefix) != nullptr) return 1;
  }
  return 0;
}
