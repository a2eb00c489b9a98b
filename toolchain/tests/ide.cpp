// A stand-in IDE for the detection scenarios: it only carries a version resource.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
