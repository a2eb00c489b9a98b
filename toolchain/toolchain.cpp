// Tool-chain detection. Not built yet: nothing is detected, so every Select flag keeps its
// initial value.
#include "toolchain.h"

void ToolchainProbe(void) {}
