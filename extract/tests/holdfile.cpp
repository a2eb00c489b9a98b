/* Test helper: opens (or creates) a file for writing with share mode 0, says "held" on stdout and
   keeps the handle until its standard input reaches the end, so another process that opens the
   file meanwhile meets a sharing violation. Exit 0, or 2 when the file cannot be opened. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: holdfile FILE\n");
    return 2;
  }
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "cannot open %s: %lu\n", argv[1], (unsigned long)GetLastError());
    return 2;
  }
  printf("held\n");
  fflush(stdout);
  char buffer[64];
  DWORD got;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, NULL) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}
