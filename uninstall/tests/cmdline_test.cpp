/*
 * Checks how a raw uninstall command line turns into a command, a silent flag, a log path and a
 * refused parameter. A table pairs each line with those four results, and Parse runs the parser on
 * a fresh copy of the line. Every row uses the same module path, so the table also covers how the
 * program's own token is skipped. One more line, built at run time from PathBufferSize, tries the
 * limit on the log path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uninstall.h"

namespace {

struct Parsed {
  int command, silent;
  // An empty quoted parameter is refused with "" as well, so only command tells that case from no
  // refusal.
  std::string log, refused;  // "" for none
};

// The parser takes a mutable, NUL-terminated line, hence the copy. The log and refused texts
// become strings before that buffer is destroyed.
Parsed Parse(const std::string& line, const char* module) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  UninstallOptions options;
  ParseUninstallCommand(buffer.data(), module, &options);
  return {options.Command, options.Silent, options.LogFile ? options.LogFile : "",
          options.Refused ? options.Refused : ""};
}

TEST(UninstallCommand, NothingQuickAloneOrSilentWithALog) {
  // The blank in this path matters: unquoted, it is skipped whole only if a blank, tab or the end
  // follows. With ".bak" behind it the token ends at the first blank, leaving "Files\Norvale" as
  // the first parameter.
  const char* module = "C:\\Program Files\\Norvale Kestrix\\Uninstall.exe";
  struct Case {
    const char* line;
    // silent turns 1 once a plain /silent is accepted and stays 1 when a later parameter is
    // refused; "/silent=1" fails before that and leaves 0.
    int command, silent;
    const char* log;
    // The first fault is kept, while a /log= after it is still taken, as in the /bogus row.
    const char* refused;
  } cases[] = {
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\"", UninstallAsk, 0, "", ""},
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\"   ", UninstallAsk, 0, "", ""},
      {"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe", UninstallAsk, 0, "", ""},
      {"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe /quick", UninstallQuick, 0, "", ""},
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\" /quick", UninstallQuick, 0, "", ""},
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\" /QuIcK", UninstallQuick, 0, "", ""},
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\" \"/quick\"", UninstallQuick, 0, "", ""},
      {"Uninstall.exe /quick", UninstallQuick, 0, "", ""},
      {"Uninstall /quick ", UninstallQuick, 0, "", ""},
      {"Uninstall.exe\t/quick", UninstallQuick, 0, "", ""},
      {"Uninstall.exe -quick", UninstallInvalid, 0, "", "-quick"},
      {"Uninstall.exe quick", UninstallInvalid, 0, "", "quick"},
      {"Uninstall.exe /quickly", UninstallInvalid, 0, "", "/quickly"},
      {"Uninstall.exe /quic", UninstallInvalid, 0, "", "/quic"},
      {"Uninstall.exe /quick=1", UninstallInvalid, 0, "", "/quick=1"},
      {"Uninstall.exe /quick /quick", UninstallInvalid, 0, "", "/quick"},
      {"Uninstall.exe /quick x", UninstallInvalid, 0, "", "x"},
      {"Uninstall.exe /quick /log=C:\\u.log", UninstallInvalid, 0, "", "/log=C:\\u.log"},
      {"Uninstall.exe /log=C:\\u.log", UninstallInvalid, 0, "", "/log=C:\\u.log"},
      {"Uninstall.exe \"\"", UninstallInvalid, 0, "", ""},
      {"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe.bak /quick", UninstallInvalid, 0, "", "Files\\Norvale"},
      // /silent, with at most one log in either quoting form; a refused line stays silent.
      {"Uninstall.exe /silent", UninstallSilent, 1, "", ""},
      {"Uninstall.exe /SILENT", UninstallSilent, 1, "", ""},
      {"Uninstall.exe /silent /log=C:\\u.log", UninstallSilent, 1, "C:\\u.log", ""},
      {"Uninstall.exe /silent /LOG=\"C:\\a b\\u.log\"", UninstallSilent, 1, "C:\\a b\\u.log", ""},
      {"Uninstall.exe /silent \"/log=C:\\a b\\u.log\"", UninstallSilent, 1, "C:\\a b\\u.log", ""},
      {"Uninstall.exe /silent /quick", UninstallInvalid, 1, "", "/quick"},
      {"Uninstall.exe /silent /silent", UninstallInvalid, 1, "", "/silent"},
      {"Uninstall.exe /silent /log", UninstallInvalid, 1, "", "/log"},
      {"Uninstall.exe /silent /log=", UninstallInvalid, 1, "", "/log="},
      {"Uninstall.exe /silent /bogus /log=C:\\u.log", UninstallInvalid, 1, "C:\\u.log", "/bogus"},
      {"Uninstall.exe /silent /log=C:\\u.log /log=C:\\v.log", UninstallInvalid, 1, "C:\\u.log", "/log=C:\\v.log"},
      {"Uninstall.exe /silent=1", UninstallInvalid, 0, "", "/silent=1"},
      {"Uninstall.exe /quick /silent", UninstallInvalid, 0, "", "/silent"},
  };
  for (const Case& c : cases) {
    Parsed found = Parse(c.line, module);
    EXPECT_EQ(found.command, c.command) << c.line;
    EXPECT_EQ(found.silent, c.silent) << c.line;
    EXPECT_EQ(found.log, c.log) << c.line;
    EXPECT_EQ(found.refused, c.refused) << c.line;
  }
  // A log path longer than a path buffer is refused, not cut.
  std::string longLog = "Uninstall.exe /silent /log=C:\\" + std::string(PathBufferSize, 'x');
  // The value is PathBufferSize + 3 characters with its "C:\", and the parser refuses lengths from
  // PathBufferSize up.
  Parsed found = Parse(longLog, module);
  EXPECT_EQ(found.command, UninstallInvalid);
  EXPECT_EQ(found.log, "");
}

}  // namespace
