// Asks WinVerifyTrust about the Authenticode signature of the program file given as the only
// parameter, as the shell does before it starts a downloaded program (the generic verify action,
// no user interface, no revocation check), and prints "trust 0xRESULT": 0x00000000 for a signature
// whose digest and signature hold, 0x80096010 (TRUST_E_BAD_DIGEST) for a file changed after
// signing, 0x800b0100 (TRUST_E_NOSIGNATURE) for an unsigned one. Exit code 0 once it has answered.
#include <windows.h>
#include <softpub.h>
#include <stdio.h>
#include <wintrust.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: trust_probe PROGRAM.EXE\n");
    return 2;
  }
  WCHAR path[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH)) {
    printf("MultiByteToWideChar failed: error %lu\n", GetLastError());
    return 1;
  }
  WINTRUST_FILE_INFO file;
  ZeroMemory(&file, sizeof file);
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path;
  WINTRUST_DATA data;
  ZeroMemory(&data, sizeof data);
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  printf("trust 0x%08lx\n", static_cast<unsigned long>(result));
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return 0;
}
