// Reads shell links back through IShellLinkA, or makes one with every field given (the
// command-prompt template of the scenarios).
//   kx_linktool read FILE...   one line per link: FILE, then path, args, dir, icon, desc, hotkey,
//                              show as NAME=VALUE, tab-separated (or FILE and load=HRESULT)
//   kx_linktool make FILE PATH ARGS DIR ICON INDEX DESC HOTKEY SHOW
//   kx_linktool short PATH     the short (8.3) form of an existing path
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

IShellLinkA* NewLink(IPersistFile** file) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file)))) {
    link->Release();
    return nullptr;
  }
  return link;
}

int Read(const char* name) {
  IPersistFile* file;
  IShellLinkA* link = NewLink(&file);
  if (!link) return 2;
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH);
  HRESULT loaded = file->Load(wide, STGM_READ);
  if (FAILED(loaded)) {
    printf("%s\tload=%ld\n", name, static_cast<long>(loaded));
  } else {
    static char path[1024], args[1024], dir[1024], icon[1024], desc[1024];
    path[0] = args[0] = dir[0] = icon[0] = desc[0] = '\0';
    int index = 0, show = 0;
    WORD hotkey = 0;
    link->GetPath(path, sizeof path, nullptr, SLGP_RAWPATH);
    link->GetArguments(args, sizeof args);
    link->GetWorkingDirectory(dir, sizeof dir);
    link->GetIconLocation(icon, sizeof icon, &index);
    link->GetDescription(desc, sizeof desc);
    link->GetHotkey(&hotkey);
    link->GetShowCmd(&show);
    printf("%s\tpath=%s\targs=%s\tdir=%s\ticon=%s,%d\tdesc=%s\thotkey=%u\tshow=%d\n", name, path, args, dir, icon,
           index, desc, hotkey, show);
  }
  file->Release();
  link->Release();
  return 0;
}

int Make(char** field) {
  IPersistFile* file;
  IShellLinkA* link = NewLink(&file);
  if (!link) return 2;
  link->SetPath(field[1]);
  link->SetArguments(field[2]);
  link->SetWorkingDirectory(field[3]);
  link->SetIconLocation(field[4], atoi(field[5]));
  link->SetDescription(field[6]);
  link->SetHotkey(static_cast<WORD>(atoi(field[7])));
  link->SetShowCmd(atoi(field[8]));
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, field[0], -1, wide, MAX_PATH);
  HRESULT saved = file->Save(wide, TRUE);
  file->Release();
  link->Release();
  if (FAILED(saved)) printf("save=%ld\n", static_cast<long>(saved));
  return FAILED(saved) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  int rc = 2;
  if (argc >= 2 && !lstrcmpA(argv[1], "read")) {
    rc = 0;
    for (int i = 2; i < argc; i++) rc |= Read(argv[i]);
  } else if (argc == 11 && !lstrcmpA(argv[1], "make")) {
    rc = Make(argv + 2);
  } else if (argc == 3 && !lstrcmpA(argv[1], "short")) {
    char path[MAX_PATH];
    DWORD length = GetShortPathNameA(argv[2], path, sizeof path);
    rc = length > 0 && length < sizeof path ? 0 : 1;
    if (rc == 0) printf("%s\n", path);
  } else {
    printf("usage: kx_linktool read FILE... | make FILE PATH ARGS DIR ICON INDEX DESC HOTKEY SHOW\n");
  }
  fflush(stdout);
  return rc;
}
