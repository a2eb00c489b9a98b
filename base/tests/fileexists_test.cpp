// FileExistsIn against real files under Wine: a folder and a name, or a name alone relative to the
// current directory; folders count as existing; a joined path too long for its buffer names
// nothing, even where the path cut to the buffer's length would. Prints each failed case and
// exits 1 if any failed.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "base.h"

namespace {

int Failures;

void Expect(int actual, int expected, const char* directory, const char* name) {
  if (actual == expected) return;
  printf("FileExistsIn(%s, %s) gave %d, expected %d\n", directory ? directory : "null", name, actual, expected);
  Failures++;
}

void WriteFileNamed(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

int main() {
  char root[MAX_PATH];
  char scratch[MAX_PATH];
  DWORD length = GetTempPathA(sizeof scratch, scratch);
  if (length == 0 || length >= sizeof scratch) return 2;
  wsprintfA(root, "%skx-exists-%lu", scratch, GetCurrentProcessId());
  CreateDirectoryA(root, nullptr);
  wsprintfA(scratch, "%s\\Bin", root);
  CreateDirectoryA(scratch, nullptr);
  wsprintfA(scratch, "%s\\Bin\\Brantor.ini", root);
  WriteFileNamed(scratch);
  wsprintfA(scratch, "%s\\Readme.html", root);
  WriteFileNamed(scratch);

  struct {
    const char* directory;
    const char* name;
    int exists;
  } cases[] = {
      {root, "Readme.html", 1},      {root, "README.HTML", 1},     // lookups ignore letter case
      {root, "Bin", 1},              {root, "Bin\\Brantor.ini", 1},  // a folder, and a name with a folder
      {root, "Update.html", 0},      {root, "Bin\\Monitor.mbi", 0},
  };
  for (const auto& c : cases) Expect(FileExistsIn(c.directory, c.name), c.exists, c.directory, c.name);

  // Without a folder the name is taken relative to the current directory.
  SetCurrentDirectoryA(root);
  Expect(FileExistsIn(nullptr, "Readme.html"), 1, nullptr, "Readme.html");
  Expect(FileExistsIn(nullptr, "Bin"), 1, nullptr, "Bin");
  Expect(FileExistsIn(nullptr, "kestrix.pdf"), 0, nullptr, "kestrix.pdf");

  // A folder of 247 characters holding Readme.html, whose path is 259 characters long, the most
  // a path buffer holds. One more character in the name must not test that path cut to length.
  char longFolder[MAX_PATH];
  char longFile[MAX_PATH];
  int padding = 246 - lstrlenA(root);
  if (padding < 1) {
    printf("the temporary folder %s is too long for the long-path case\n", root);
    return 2;
  }
  wsprintfA(longFolder, "%s\\", root);
  for (int i = 0; i < padding; i++) lstrcatA(longFolder, "p");
  wsprintfA(longFile, "%s\\Readme.html", longFolder);
  if (lstrlenA(longFolder) != 247 || lstrlenA(longFile) != 259 || !CreateDirectoryA(longFolder, nullptr)) {
    printf("cannot make the folder %s\n", longFolder);
    return 2;
  }
  WriteFileNamed(longFile);
  Expect(FileExistsIn(longFolder, "Readme.html"), 1, "(247 characters)", "Readme.html");
  Expect(FileExistsIn(longFolder, "Readme.htmlx"), 0, "(247 characters)", "Readme.htmlx");
  DeleteFileA(longFile);
  RemoveDirectoryA(longFolder);

  SetCurrentDirectoryA("C:\\");
  wsprintfA(scratch, "%s\\Bin\\Brantor.ini", root);
  DeleteFileA(scratch);
  wsprintfA(scratch, "%s\\Readme.html", root);
  DeleteFileA(scratch);
  wsprintfA(scratch, "%s\\Bin", root);
  RemoveDirectoryA(scratch);
  RemoveDirectoryA(root);
  if (Failures == 0) printf("all FileExistsIn cases passed\n");
  return Failures ? 1 : 0;
}
