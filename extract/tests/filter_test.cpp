#include <gtest/gtest.h>

#include "extract.h"

namespace {

// Every flag set, as in a quick run; a case clears the flags it names.
InstallStateRecord StateWith(int ide, int vc, int borland, int watcom, int delphi) {
  InstallStateRecord state = {};
  state.SelectIde = ide;
  state.SelectVc = vc;
  state.SelectBorland = borland;
  state.SelectWatcom = watcom;
  state.SelectDelphi = delphi;
  return state;
}

struct FilterCase {
  int ide, vc, borland, watcom, delphi;
  const char* path;
  int excluded;
};

TEST(IsExcludedExample, FlagsAndFragments) {
  const FilterCase cases[] = {
      // All sets chosen: nothing is excluded.
      {1, 1, 1, 1, 1, "Demomsdev\\Hello\\Hello.dsw", 0},
      {1, 1, 1, 1, 1, "Demowat\\Hello\\Hello.c", 0},
      // Each cleared flag excludes its own folder and no other.
      {0, 1, 1, 1, 1, "Demomsdev\\Hello\\Hello.dsw", 1},
      {0, 1, 1, 1, 1, "Demomsvc\\Hello\\makefile", 0},
      {1, 0, 1, 1, 1, "Demomsvc\\Hello\\makefile", 1},
      {1, 0, 1, 1, 1, "Demomsdev\\Hello\\Hello.dsw", 0},
      {1, 1, 0, 1, 1, "Demobc\\Hello\\makefile", 1},
      {1, 1, 1, 0, 1, "Demowat\\Hello\\makefile", 1},
      {1, 1, 1, 0, 1, "Demobc\\Hello\\makefile", 0},
      // The fragment counts anywhere in the path, not only at its start.
      {1, 1, 1, 0, 1, "Samples\\Demowat\\x.c", 1},
      // Case-sensitive, and the trailing backslash is part of the fragment.
      {1, 1, 1, 0, 1, "DEMOWAT\\x.c", 0},
      {1, 1, 1, 0, 1, "Demowat.txt", 0},
      {1, 1, 1, 0, 1, "Demowatx\\x.c", 0},
      {1, 1, 1, 0, 1, "Demowat/x.c", 0},
      // Delphi has no folder: clearing it excludes nothing.
      {1, 1, 1, 1, 0, "Demodelphi\\x.pas", 0},
      // Files outside the example sets are always written.
      {0, 0, 0, 0, 0, "Bin\\kx.exe", 0},
      {0, 0, 0, 0, 0, "", 0},
  };
  for (const FilterCase& c : cases) {
    InstallStateRecord state = StateWith(c.ide, c.vc, c.borland, c.watcom, c.delphi);
    EXPECT_EQ(IsExcludedExample(&state, c.path), c.excluded)
        << c.path << " flags " << c.ide << c.vc << c.borland << c.watcom << c.delphi;
  }
}

}  // namespace
