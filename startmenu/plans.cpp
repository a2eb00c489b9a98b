// The example shortcuts an archive entry path stands for: which entries get one, and their names,
// working directories and arguments. Plain logic, built natively too.
#include <string.h>

#include "startmenu.h"

namespace {

// Copies length characters of text into out as a string; 0 when they do not fit.
int CopyPart(char* out, size_t outSize, const char* text, size_t length) {
  if (length >= outSize) return 0;
  memcpy(out, text, length);
  out[length] = '\0';
  return 1;
}

void Clear(ExampleShortcut* plan) {
  plan->LinkName[0] = '\0';
  plan->WorkingSubdir[0] = '\0';
  plan->Arguments[0] = '\0';
}

}  // namespace

int PlanIdeShortcut(const char* entryPath, const char* ideCommand, ExampleShortcut* plan) {
  Clear(plan);
  if (!strstr(entryPath, ".dsw")) return SkipEntry;
  const char* cut = strrchr(entryPath, '\\');
  const char* name = cut ? cut + 1 : entryPath;
  size_t nameLength = strlen(name);
  if (nameLength < 4) return SkipEntry;

  int fits = CopyPart(plan->LinkName, sizeof plan->LinkName - 4, name, nameLength - 4);
  if (fits) memcpy(plan->LinkName + nameLength - 4, ".lnk", 5);
  else plan->LinkName[0] = '\0';
  if (!CopyPart(plan->WorkingSubdir, sizeof plan->WorkingSubdir, entryPath, cut ? cut - entryPath : 0)) fits = 0;
  int length = FormatText(plan->Arguments, sizeof plan->Arguments, "\"%s\" \"%s\"", ideCommand, name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof plan->Arguments) fits = 0;
  return fits ? MakeEntry : EntryTooLong;
}

int PlanCommandLineShortcut(const char* entryPath, const char* setPrefix, const char* batchName,
                            const char* baseDir, const char* switchPrefix, int legacyShellMode,
                            ExampleShortcut* plan) {
  Clear(plan);
  if (!strstr(entryPath, "Makefile") || !strstr(entryPath, setPrefix)) return SkipEntry;
  const char* cut = strrchr(entryPath, '\\');
  if (!cut || cut == entryPath) return SkipEntry;  // no directory to work in or to name the link after
  size_t directoryLength = static_cast<size_t>(cut - entryPath);

  // The directory part's last component; a Makefile directly in the set's folder gives the
  // folder's own name.
  const char* component = cut;
  while (component > entryPath && component[-1] != '\\') component--;
  size_t componentLength = static_cast<size_t>(cut - component);
  if (componentLength == 0) return SkipEntry;  // "\\" in the path: an empty folder name

  int fits = CopyPart(plan->LinkName, sizeof plan->LinkName - 4, component, componentLength);
  if (fits) memcpy(plan->LinkName + componentLength, legacyShellMode ? ".pif" : ".lnk", 5);
  else plan->LinkName[0] = '\0';
  if (!CopyPart(plan->WorkingSubdir, sizeof plan->WorkingSubdir, entryPath, directoryLength)) fits = 0;
  // cmd keeps the quotes of /k "file" only when no & < > ( ) @ ^ | stands between them; otherwise it
  // drops the first and the last quote and reads the rest as a command line. Around such a
  // folder a second pair of quotes is what it drops. COMMAND.COM has no such rule.
  const char* format = !legacyShellMode && strpbrk(baseDir, "&<>()@^|") ? "%s/k \"\"%s\\%s\"\"" : "%s/k \"%s\\%s\"";
  int length = FormatText(plan->Arguments, CommandArgumentsSize, format, switchPrefix, baseDir, batchName);
  if (length < 0 || length >= CommandArgumentsSize) fits = 0;
  return fits ? MakeEntry : EntryTooLong;
}
