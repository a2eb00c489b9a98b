// Calls AlertUser once with a message of the length given as the only parameter and exits with
// code 7 when AlertUser returns (OK); Cancel ends the process inside AlertUser with code 1.
// The message cycles through the letters a to z, ending in "|" so that a cut is visible.
#include <windows.h>

#include "base.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  static char message[4096];
  int length = 0;
  for (const char* p = commandLine; *p >= '0' && *p <= '9'; p++) length = length * 10 + (*p - '0');
  if (length < 1 || length >= static_cast<int>(sizeof message)) return 99;
  for (int i = 0; i < length - 1; i++) message[i] = static_cast<char>('a' + i % 26);
  message[length - 1] = '|';
  AlertUser("%s", message);
  return 7;
}
