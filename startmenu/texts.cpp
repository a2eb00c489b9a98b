// The texts of the files the Start-menu phase writes: the uninstall page, the Internet shortcut and
// the lines of the environment batch files. Plain logic, built natively too.
#include <string.h>

#include "startmenu.h"

#ifndef KX_WEB_SITE_URL
#error "KX_WEB_SITE_URL (the maker's web-site address) is set by the build"
#endif
const char WebSiteAddress[] = KX_WEB_SITE_URL;

namespace {

const char UninstallPageTemplate[] =
    "<html>\r\n"
    "<head><title>Uninstalling Norvale Kestrix</title></head>\r\n"
    "<body>\r\n"
    "<font face=\"Verdana,Arial,sans-serif\" size=-1>\r\n"
    "<h3>Uninstalling Norvale Kestrix</h3>\r\n"
    "To remove Norvale Kestrix, choose Uninstall in its Start Menu folder: it removes what this installation made and keeps the files that you added or changed.<p>\r\n"
    "To remove it by hand: Norvale Kestrix only consists of a set of files under a\r\n"
    "single directory and a single folder in your Start menu. The installation of Norvale\r\n"
    "Kestrix did not write any files to a Windows system directory.<p>\r\n"
    "To uninstall Norvale Kestrix, simply delete directories <b>%s</b>\r\n"
    "and <b>%s</b>. You will find them under the\r\n"
    "<a href=\"%s\\..\" target=\"Delete Norvale Kestrix\">Start Menu Programs Folder</a>\r\n"
    "and the\r\n"
    "<a href=\"%s\\..\" target=\"Delete Norvale Kestrix\">Installation Directory</a>\r\n"
    "In each location, simply right-click folder Norvale Kestrix and select Delete.\r\n"
    "</font>\r\n"
    "</body>\r\n"
    "</html>\r\n";

static_assert(sizeof UninstallPageTemplate - 1 == UninstallPageTemplateLength, "the page's template");

// FormatText's result, or -1 when it did not fit.
int Fitted(int length, size_t outSize) { return length >= 0 && static_cast<size_t>(length) < outSize ? length : -1; }

// A folder that cmd would not take literally on a SET line of a batch file, as written or once
// %BRANTOR% has put it into the PATH line: a command separator or redirection (& | < >), the escape
// character ^, the percent sign that starts a variable, or a bracket, which ends or opens a block
// when a caller's block takes these lines in. COMMAND.COM knows none of this, so the legacy lines
// stay as they are.
int NeedsQuotedSet(const char* folder, const InstallStateRecord* state) {
  return !state->LegacyShellMode && strpbrk(folder, "&|<>^%()") != nullptr;
}

// The folder as the value of cmd's quoted SET "NAME=value": every % doubled, which a batch file
// reads as one literal %. 0 when it does not fit.
int QuotedSetValue(char* out, size_t outSize, const char* folder) {
  size_t at = 0;
  for (const char* c = folder; *c; c++) {
    size_t need = *c == '%' ? 2 : 1;
    if (at + need >= outSize) return 0;
    out[at++] = *c;
    if (*c == '%') out[at++] = '%';
  }
  out[at] = '\0';
  return 1;
}

}  // namespace

const EnvBatchTool EnvBatchTools[EnvBatchToolCount] = {
    {SetVc, &InstallStateRecord::VcOffPath, &InstallStateRecord::VcVarsPath,
     "<Microsoft Visual C++ BIN Directory>\\VCVARS32.BAT", CallLine},
    {SetBorland, &InstallStateRecord::BorlandOffPath, &InstallStateRecord::BorlandToolPath,
     "<Borland C/C++ BIN Directory>", PathLine},
    {SetWatcom, &InstallStateRecord::WatcomOffPath, &InstallStateRecord::WatcomEnvPath,
     "<Watcom C/C++ Directory>\\ENV.BAT", CallLine},
};

int BuildUninstallPage(char* out, size_t outSize, const char* menuDir, const char* installDir) {
  return Fitted(FormatText(out, outSize, UninstallPageTemplate, menuDir, installDir, menuDir, installDir), outSize);
}

int BuildInternetShortcut(char* out, size_t outSize, const char* address) {
  return Fitted(FormatText(out, outSize, "[InternetShortcut]\r\nURL=%s\r\n", address), outSize);
}

int BuildToolLine(char* out, size_t outSize, const EnvBatchTool* tool, const char* found,
                  const InstallStateRecord* state) {
  if (!(state->*tool->OffPath)) {
    if (outSize > 0) out[0] = '\0';
    return 0;
  }
  if (tool->Kind == CallLine)
    return Fitted(FormatText(out, outSize, "CALL \"%s\"\r\n", found[0] ? found : tool->Placeholder), outSize);

  // The path line names the folder that holds the tool: the path field up to its last backslash
  // (a value without one is taken whole).
  char folder[PathBufferSize];
  const char* value = tool->Placeholder;
  if (found[0]) {
    const char* cut = strrchr(found, '\\');
    size_t length = cut ? static_cast<size_t>(cut - found) : strlen(found);
    if (length >= sizeof folder) return -1;
    memcpy(folder, found, length);
    folder[length] = '\0';
    value = folder;
  }
  if (found[0] && NeedsQuotedSet(value, state)) {
    char literal[2 * PathBufferSize];
    if (!QuotedSetValue(literal, sizeof literal, value)) return -1;
    return Fitted(FormatText(out, outSize, "SET \"PATH=%s;%%PATH%%\"\r\n", literal), outSize);
  }
  return Fitted(FormatText(out, outSize, "SET PATH=%s;%%PATH%%\r\n", value), outSize);
}

int BuildEnvLines(char* out, size_t outSize, const InstallStateRecord* state) {
  if (NeedsQuotedSet(state->ShortInstallDir, state)) {
    // Quoted, the PATH line too: there the folder arrives by %BRANTOR% before cmd looks for & and ^.
    char literal[2 * PathBufferSize];
    if (!QuotedSetValue(literal, sizeof literal, state->ShortInstallDir)) return -1;
    return Fitted(FormatText(out, outSize, "SET \"BRANTOR=%s\"\r\nSET \"PATH=%%BRANTOR%%\\Bin;%%PATH%%\"\r\n",
                             literal),
                  outSize);
  }
  const char* q = state->PathQuote ? state->PathQuote : "";
  return Fitted(FormatText(out, outSize, "SET BRANTOR=%s\r\nSET PATH=%s%%BRANTOR%%\\Bin%s;%s%%PATH%%%s\r\n",
                           state->ShortInstallDir, q, q, q, q),
                outSize);
}

int IsTargetTakenAsGiven(const char* target) {
  if (target[0] == '\\') return 1;
  if (target[0] != '\0' && target[1] == ':') return 1;
  return strstr(target, "://") != nullptr;
}

int JoinUnderInstallDir(char* out, size_t outSize, const char* installDir, const char* relative) {
  int length = relative[0] ? FormatText(out, outSize, "%s\\%s", installDir, relative)
                           : FormatText(out, outSize, "%s", installDir);
  return Fitted(length, outSize) >= 0;
}
