// The wizard's decisions that need no window: default locations, the product-folder suffix, the
// preselection and the warnings of the example-projects page, and the watermark's scaling. Built
// natively too.
#include <string.h>

#include "wizard.h"

const char ProductFolderName[] = "\\Norvale Kestrix";
const char ProductFolderEdition[] = " Evaluation Kit";

namespace {

int IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int IsRelativeFolder(const char* path) {
  if (path[0] == '\0') return 0;
  if (path[1] == ':' && IsSeparator(path[2])) return 0;  // any drive character, as Windows takes it
  if (IsSeparator(path[0]) && IsSeparator(path[1])) return 0;
  return 1;
}

int IsInsideFolder(const char* path, const char* folder) {
  size_t length = strlen(folder);
  while (length > 0 && IsSeparator(folder[length - 1])) length--;
  if (length == 0 || length >= PathBufferSize || strlen(path) < length) return 0;
  char head[PathBufferSize], root[PathBufferSize];
  memcpy(head, path, length);
  head[length] = '\0';
  memcpy(root, folder, length);
  root[length] = '\0';
  return EqualsIgnoringCase(head, root) && (path[length] == '\0' || IsSeparator(path[length]));
}

namespace {

const char IdeWarning[] =
    "The install program was unable to locate the Visual Studio IDE Msdev.exe.\n"
    "The Visual Studio examples will be installed anyway, but they may fail to compile.";
const char VcWarning[] =
    "The install program was unable to locate the Visual C++ compiler's VCVARS32.BAT file.\n"
    "The Visual C++ examples will be installed anyway. Before you can run them, please edit\n"
    "file VARSVC.BAT in the Norvale Kestrix installation directory to reference the\n"
    "correct path of Visual C++'s VCVARS32.BAT file.";
const char BorlandWarning[] =
    "The install program was unable to locate the Borland C/C++ compiler bcc32.exe.\n"
    "The Borland C++ examples will be installed anyway. Before you can run them, please\n"
    "edit file VARSBC.BAT in the Norvale Kestrix installation directory to set the\n"
    "correct path for the Borland C/C++ compiler bcc32.exe.";
const char WatcomWarning[] =
    "The install program was unable to locate the Watcom C/C++ compiler's ENV.BAT file.\n"
    "The Watcom C++ examples will be installed anyway. Before you can run them, please edit\n"
    "file VARSWAT.BAT in the Norvale Kestrix installation directory to reference the\n"
    "correct path of Watcom's ENV.BAT file.";
const char ComSpecMessage[] =
    "The environment variable COMSPEC is not defined.\n"
    "This install program cannot install any command line demos.\n"
    "Please set COMSPEC and reinstall.";

// Per example set: the detection result that says its tool was found, and the warning shown when
// it was not. In the order of ExampleSets.
struct ToolFinding {
  char (InstallStateRecord::*Found)[PathBufferSize];  // null: nothing to find
  const char* Warning;
};

const ToolFinding ToolFindings[ExampleSetCount] = {
    {&InstallStateRecord::IdeCommand, IdeWarning},
    {&InstallStateRecord::VcVarsPath, VcWarning},
    {&InstallStateRecord::BorlandToolPath, BorlandWarning},
    {&InstallStateRecord::WatcomEnvPath, WatcomWarning},
    {nullptr, nullptr},
};

// The command-line sets: those with a batch file and a Start-menu folder of prompts.
const int CommandLineSets[] = {SetVc, SetBorland, SetWatcom};

}  // namespace

int AppendProductFolder(char* path, size_t size) {
  if (strlen(path) + strlen(ProductFolderName) + strlen(ProductFolderEdition) >= size) return 0;
  AppendText(path, size, ProductFolderName);
  AppendText(path, size, ProductFolderEdition);
  return 1;
}

void CompleteDefaultLocations(char* menuDir, char* installDir, int programFilesKnown, ExistsTest exists) {
  if (!programFilesKnown) {
    // The drive of the Programs folder (its first three characters, normally "C:\").
    char root[4];
    size_t rootLength = 0;
    while (rootLength < sizeof root - 1 && menuDir[rootLength] != '\0') rootLength++;
    memcpy(root, menuDir, rootLength);
    root[rootLength] = '\0';
    static const char* const Candidates[] = {"Program Files", "Programme"};
    int found = 0;
    for (const char* candidate : Candidates) {
      CopyText(installDir, PathBufferSize, root);
      AppendText(installDir, PathBufferSize, candidate);
      if ((found = exists(nullptr, installDir)) != 0) break;
    }
    if (!found) CopyText(installDir, PathBufferSize, root);
  }
  // Never a parent folder in place of the product's own: a field that cannot take the suffix
  // is left empty.
  if (!AppendProductFolder(menuDir, PathBufferSize)) menuDir[0] = '\0';
  if (!AppendProductFolder(installDir, PathBufferSize)) installDir[0] = '\0';
}

void PreselectByBatchFiles(InstallStateRecord* state, ExistsTest exists) {
  if (state->ComSpec[0] == '\0') return;
  for (int set : CommandLineSets) {
    int InstallStateRecord::*flag = ExampleSets[set].Flag;
    if (state->*flag == 0 && exists(state->InstallDir, ExampleSets[set].BatchFile)) state->*flag = 1;
  }
}

const char* ExampleWarning(const InstallStateRecord* state, int set, ExistsTest exists) {
  const ToolFinding& finding = ToolFindings[set];
  if (!finding.Found || state->*ExampleSets[set].Flag == 0 || (state->*finding.Found)[0] != '\0') return nullptr;
  const char* batch = ExampleSets[set].BatchFile;
  if (batch && exists(state->InstallDir, batch)) return nullptr;
  return finding.Warning;
}

const char* ApplyComSpecRule(InstallStateRecord* state) {
  if (state->ComSpec[0] != '\0') return nullptr;
  static const int Dropped[] = {SetVc, SetBorland, SetWatcom, SetDelphi};
  int any = 0;
  for (int set : Dropped) any |= state->*ExampleSets[set].Flag;
  if (!any) return nullptr;
  for (int set : Dropped) state->*ExampleSets[set].Flag = 0;
  return ComSpecMessage;
}

namespace {

// The overlap of source pixel i with target pixel t along one axis, both measured in units of
// 1 / (source * target) of the whole length: source pixel i covers [i * target, (i + 1) * target),
// target pixel t covers [t * source, (t + 1) * source).
int Overlap(int i, int t, int source, int target) {
  int start = i * target > t * source ? i * target : t * source;
  int end = (i + 1) * target < (t + 1) * source ? (i + 1) * target : (t + 1) * source;
  return end > start ? end - start : 0;
}

}  // namespace

void ScalePicture(const unsigned int* source, int sourceWidth, int sourceHeight, unsigned int* target,
                  int targetWidth, int targetHeight) {
  // The weights of one target pixel add up to its area, sourceWidth * sourceHeight units; with
  // 1024 pixels each way and a colour of 255 a channel's sum stays below 2^28.
  const unsigned int area = static_cast<unsigned int>(sourceWidth) * static_cast<unsigned int>(sourceHeight);
  for (int ty = 0; ty < targetHeight; ty++) {
    int firstRow = ty * sourceHeight / targetHeight;  // the first source row that reaches into it
    for (int tx = 0; tx < targetWidth; tx++) {
      int firstColumn = tx * sourceWidth / targetWidth;
      unsigned int sums[3] = {0, 0, 0};
      for (int sy = firstRow; sy < sourceHeight; sy++) {
        unsigned int wy = static_cast<unsigned int>(Overlap(sy, ty, sourceHeight, targetHeight));
        if (wy == 0) break;
        for (int sx = firstColumn; sx < sourceWidth; sx++) {
          unsigned int wx = static_cast<unsigned int>(Overlap(sx, tx, sourceWidth, targetWidth));
          if (wx == 0) break;
          unsigned int pixel = source[sy * sourceWidth + sx];
          for (int c = 0; c < 3; c++) sums[c] += ((pixel >> (8 * c)) & 0xFF) * wx * wy;
        }
      }
      unsigned int value = 0;
      for (int c = 0; c < 3; c++) value |= ((sums[c] + area / 2) / area) << (8 * c);
      target[ty * targetWidth + tx] = value;
    }
  }
}
