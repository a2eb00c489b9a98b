#include <gtest/gtest.h>

#include "uninstall.h"

namespace {

TEST(UninstallCommand, NothingOrQuickAloneElseInvalid) {
  const char* module = "C:\\Program Files\\Norvale Kestrix\\Uninstall.exe";
  struct Case {
    const char* line;
    int command;
  } cases[] = {
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\"", UninstallAsk},
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\"   ", UninstallAsk},
      {"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe", UninstallAsk},
      {"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe /quick", UninstallQuick},
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\" /quick", UninstallQuick},
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\" /QuIcK", UninstallQuick},
      {"\"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe\" \"/quick\"", UninstallQuick},
      {"Uninstall.exe /quick", UninstallQuick},
      {"Uninstall /quick ", UninstallQuick},
      {"Uninstall.exe\t/quick", UninstallQuick},
      {"Uninstall.exe -quick", UninstallInvalid},
      {"Uninstall.exe quick", UninstallInvalid},
      {"Uninstall.exe /quickly", UninstallInvalid},
      {"Uninstall.exe /quic", UninstallInvalid},
      {"Uninstall.exe /quick /quick", UninstallInvalid},
      {"Uninstall.exe /quick x", UninstallInvalid},
      {"Uninstall.exe /silent", UninstallInvalid},
      {"Uninstall.exe \"\"", UninstallInvalid},
      {"C:\\Program Files\\Norvale Kestrix\\Uninstall.exe.bak /quick", UninstallInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUninstallCommand(c.line, module), c.command) << c.line;
}

}  // namespace
