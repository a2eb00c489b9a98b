/* Test helper: prints the three Windows file times of every file below a folder, as Windows
   reports them, one line each: "relative\path<TAB>creation<TAB>last-access<TAB>last-write" with
   the times in 100-ns units since 1601 (UTC). Also, with -l FILE, the file's last-write time
   converted to local time as "YYYY-MM-DD HH:MM:SS". Exit 0, or 2 when a file cannot be opened. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static unsigned long long Ticks(const FILETIME* t) {
  return ((unsigned long long)t->dwHighDateTime << 32) | t->dwLowDateTime;
}

static int PrintTimes(const char* path, const char* shown) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  FILETIME created, accessed, written;
  if (file == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "cannot open %s: %lu\n", path, GetLastError());
    return 0;
  }
  GetFileTime(file, &created, &accessed, &written);
  CloseHandle(file);
  printf("%s\t%llu\t%llu\t%llu\n", shown, Ticks(&created), Ticks(&accessed), Ticks(&written));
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
    printf("%04u-%02u-%02u %02u:%02u:%02u\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return 0;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: filetimes FOLDER | filetimes -l FILE\n");
    return 2;
  }
  return Walk(argv[1], "") ? 0 : 2;
}
