// The wizard's pages are not built yet: until they are, an interactive run ends as a cancelled
// wizard does (exit code 0, nothing written). "/quick" installs without the wizard.
#include "wizard.h"

int RunWizard(void) { return 0; }
