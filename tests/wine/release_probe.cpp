// Reads what Windows and its tools see of a program file given as the only parameter, through the
// same calls they use, and prints it a line each:
//   the version resource (GetFileVersionInfoA, VerQueryValueA): "fixed FILE PRODUCT OS TYPE", the
//   translation "translation LANG CODEPAGE", then "NAME=VALUE" for each string of that
//   translation's table;
//   the manifest (an activation context made from resource 1 of type 24, QueryActCtxW): "run level
//   LEVEL ui access N", "supported os {GUID}" for each Windows version it names, and "dpi aware
//   VALUE" (its windowsSettings dpiAware, QueryActCtxSettingsW; "dpi aware none" when unset).
// Exit code 0, or 1 with the failing call printed.
#include <windows.h>
#include <stdio.h>

static unsigned char Block[8192];

static int PrintVersion(const char* path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0 || size > sizeof Block) {
    printf("GetFileVersionInfoSizeA: %lu bytes, error %lu\n", size, GetLastError());
    return 1;
  }
  if (!GetFileVersionInfoA(path, 0, sizeof Block, Block)) {
    printf("GetFileVersionInfoA failed: error %lu\n", GetLastError());
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(Block, "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
    printf("VerQueryValueA(\\) failed\n");
    return 1;
  }
  printf("fixed %lu.%lu.%lu.%lu %lu.%lu.%lu.%lu os 0x%lx type %lu\n", fixed->dwFileVersionMS >> 16,
         fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF,
         fixed->dwProductVersionMS >> 16, fixed->dwProductVersionMS & 0xFFFF, fixed->dwProductVersionLS >> 16,
         fixed->dwProductVersionLS & 0xFFFF, fixed->dwFileOS, fixed->dwFileType);
  WORD* translation = nullptr;
  if (!VerQueryValueA(Block, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < 4) {
    printf("VerQueryValueA(Translation) failed\n");
    return 1;
  }
  printf("translation %04x %04x\n", translation[0], translation[1]);
  // The names Explorer's file properties show.
  static const char* const names[] = {"CompanyName",      "FileDescription", "FileVersion", "LegalCopyright",
                                      "OriginalFilename", "ProductName",     "ProductVersion"};
  for (const char* name : names) {
    char query[96];
    sprintf(query, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
    char* value = nullptr;
    if (VerQueryValueA(Block, query, reinterpret_cast<void**>(&value), &length) && value)
      printf("%s=%s\n", name, value);
  }
  return 0;
}

static int PrintManifest(const char* path) {
  ACTCTXA request;
  ZeroMemory(&request, sizeof request);
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = path;
  request.lpResourceName = MAKEINTRESOURCEA(1);
  HANDLE context = CreateActCtxA(&request);
  if (context == INVALID_HANDLE_VALUE) {
    printf("CreateActCtxA failed: error %lu\n", GetLastError());
    return 1;
  }
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level;
  SIZE_T written = 0;
  if (!QueryActCtxW(0, context, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, &written)) {
    printf("QueryActCtxW(run level) failed: error %lu\n", GetLastError());
    return 1;
  }
  printf("run level %d ui access %lu\n", static_cast<int>(level.RunLevel), level.UiAccess);
  // Two layouts of the structure: elements of a GUID and a type (20 bytes) after the count, or
  // with the highest version tested besides (32 bytes, from offset 8, aligned for its 64 bits).
  static DWORD compatibility[1024];
  if (!QueryActCtxW(0, context, nullptr, CompatibilityInformationInActivationContext, compatibility,
                    sizeof compatibility, &written)) {
    printf("QueryActCtxW(compatibility) failed: error %lu\n", GetLastError());
    return 1;
  }
  DWORD count = compatibility[0];
  SIZE_T start = 4, step = 20;
  if (written == 8 + count * 32) start = 8, step = 32;
  else if (written != 4 + count * 20) {
    printf("QueryActCtxW(compatibility): %lu elements in %lu bytes\n", count, static_cast<unsigned long>(written));
    return 1;
  }
  for (DWORD i = 0; i < count; i++) {
    const unsigned char* element = reinterpret_cast<const unsigned char*>(compatibility) + start + i * step;
    GUID id;
    CopyMemory(&id, element, sizeof id);
    DWORD type;
    CopyMemory(&type, element + sizeof id, sizeof type);
    if (type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) continue;
    printf("supported os {%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}\n", id.Data1, id.Data2, id.Data3,
           id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  }
  // Declared by the headers only for newer Windows versions than the build names: looked up.
  typedef BOOL(WINAPI * QuerySettings)(DWORD, HANDLE, PCWSTR, PCWSTR, PWSTR, SIZE_T, SIZE_T*);
  QuerySettings query = reinterpret_cast<QuerySettings>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryActCtxSettingsW")));
  if (!query) {
    printf("QueryActCtxSettingsW is missing\n");
    return 1;
  }
  WCHAR dpiAware[64];
  SIZE_T dpiLength = 0;
  if (query(0, context, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware",
                           dpiAware, sizeof dpiAware / sizeof dpiAware[0], &dpiLength))
    printf("dpi aware %ls\n", dpiAware);
  else if (GetLastError() == ERROR_SXS_KEY_NOT_FOUND)
    printf("dpi aware none\n");
  else {
    printf("QueryActCtxSettingsW(dpiAware) failed: error %lu\n", GetLastError());
    return 1;
  }
  ReleaseActCtx(context);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: release_probe PROGRAM.EXE\n");
    return 2;
  }
  int failed = PrintVersion(argv[1]);
  failed |= PrintManifest(argv[1]);
  return failed;
}
