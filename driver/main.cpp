#include <windows.h>

#include "driver.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { RunInstaller(); }
