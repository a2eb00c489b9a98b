/* Test helper: prints the three Windows file times of every file below a folder, as Windows
   reports them, one line each: "relative\path<TAB>creation<TAB>last-access<TAB>last-write" with
   the times in 100-ns units since 1601 (UTC). Also, with -l FILE, the file's last-write time
   converted to local time as "YYYY-MM-DD HH:MM:SS". Exit 0, or 2 when a file cannot be opened. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

// The time as a decimal count of 100-ns units (no 64-bit printf conversion needed).
static const char* Ticks(const FILETIME* t, char* text) {
  unsigned long long value = ((unsigned long long)t->dwHighDateTime << 32) | t->dwLowDateTime;
  char reversed[24];
  int n = 0;
  do {
    reversed[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; i++) text[i] = reversed[n - 1 - i];
  text[n] = '\0';
  return text;
}

static int PrintTimes(const char* path, const char* shown) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  FILETIME created, accessed, written;
  if (file == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "cannot open %s: %lu\n", path, (unsigned long)GetLastError());
    return 0;
  }
  GetFileTime(file, &created, &accessed, &written);
  CloseHandle(file);
  char c[24], a[24], w[24];
  printf("%s\t%s\t%s\t%s\n", shown, Ticks(&created, c), Ticks(&accessed, a), Ticks(&written, w));
  return 1;
}

static int Walk(const char* dir, const char* relative) {
  char pattern[MAX_PATH];
  WIN32_FIND_DATAA found;
  int ok = 1;
  snprintf(pattern, sizeof pattern, "%s\\*", dir);
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 1;
  do {
    char path[MAX_PATH], shown[MAX_PATH];
    if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
    snprintf(path, sizeof path, "%s\\%s", dir, found.cFileName);
    snprintf(shown, sizeof shown, "%s%s%s", relative, *relative ? "\\" : "", found.cFileName);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ok &= Walk(path, shown);
    else
      ok &= PrintTimes(path, shown);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return ok;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "-l") == 0) {
    HANDLE file = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    FILETIME written, local;
    SYSTEMTIME t;
    if (file == INVALID_HANDLE_VALUE) return 2;
    GetFileTime(file, NULL, NULL, &written);
    CloseHandle(file);
    FileTimeToLocalFileTime(&written, &local);
    FileTimeToSystemTime(&local, &t);
    printf("%04u-%02u-%02u %02u:%02u:%02u\n", (unsigned)t.wYear, (unsigned)t.wMonth, (unsigned)t.wDay, (unsigned)t.wHour,
           (unsigned)t.wMinute, (unsigned)t.wSecond);
    return 0;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: filetimes FOLDER | filetimes -l FILE\n");
    return 2;
  }
  return Walk(argv[1], "") ? 0 : 2;
}
