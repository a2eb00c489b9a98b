"""The progress window of an interactive run and the closing message. The window shows
"Installing, please wait..." and a phase line, set by direct calls, which another process can read
while a modal box of the installer is open: "Decompressing..." (a damaged payload is reported right
after unpacking), "Creating Directories..." (the installation directory cannot be entered),
"Copying Files..." (the replace question), "Creating Start Menu Folders..." (a link that cannot be
saved). The window is gone before "Norvale Kestrix Installation Complete" appears, in a box with
only an OK button and no icon."""
import os
import unittest

import kxextract
import kxstartmenu as sm
import kxwine
import kxwizard as wz
from kxstartmenu import ALERT, COMPLETE, install_script

WAIT = "Installing, please wait..."


def phase(line):
    """The progress window (behind the box or dialog of the moment) shows this phase line."""
    return "dialog %s\nexpect 101 = %s\nexpect 102 = %s\n" % (ALERT, WAIT, line)


class ProgressWindow(kxwine.ScenarioTest):
    def folders(self):
        root = self.fresh_dir()
        install, menu = os.path.join(root, "Kit"), os.path.join(root, "Programs", "Kestrix")
        os.makedirs(os.path.dirname(menu))
        return root, install, menu

    def test_phase_lines_and_closing_message(self):
        root, install, menu = self.folders()
        # A changed file outside the example sets: the replace question comes while copying.
        changed, data = next((p, d) for p, d in kxextract.entries() if not p.startswith("Demo"))
        local = kxextract.local_path(install, changed)
        os.makedirs(os.path.dirname(local))
        with open(local, "wb") as f:
            f.write(data + b"+")
        # A folder where the uninstall link goes: its message comes in the Start-menu phase.
        os.makedirs(os.path.join(menu, "Uninstall.lnk"))
        message = "Error creating shortcut Uninstall.lnk, return code: %d" % sm.E_ACCESSDENIED
        during = ("window %s\n" % kxextract.CONFIRM + phase("Copying Files...") +
                  "window %s\npress 101\ngone\n" % kxextract.CONFIRM +
                  "box %s\nexpect 65535 = %s\n" % (ALERT, message) + phase("Creating Start Menu Folders...") +
                  "box %s\npress 1\ngone\n" % ALERT +
                  # Destroyed before the closing message, which waits for its answer.
                  "dialog %s\ngone\n" % ALERT +
                  "box %s\nexpect 65535 = %s\nexpect 1 = OK\nexpect 2 absent\nexpect 1088 noicon\n"
                  "press 1\nexit 0\n" % (ALERT, COMPLETE))
        self.drive(install_script(kxwine.winpath(install), kxwine.winpath(menu), chosen=(105,), during=during,
                                  done=False), root)
        with open(local, "rb") as f:
            self.assertEqual(f.read(), data + b"+", "No keeps the file")

    def test_phase_lines_of_runs_that_end_early(self):
        runs = []
        # A parent folder that does not exist: the installation directory cannot be entered.
        root, install, menu = self.folders()
        missing = os.path.join(root, "missing", "Kit")
        text = "Error creating installation directory %s, Win32 error code: 00000003" % kxwine.winpath(missing)
        runs.append((install_script(kxwine.winpath(missing), kxwine.winpath(menu), chosen=(105,), done=False,
                                    during="box %s\nexpect 65535 = %s\n" % (ALERT, text) +
                                    phase("Creating Directories...") + "box %s\npress 2\nexit 1\n" % ALERT),
                     root, missing))
        # A damaged payload is reported after unpacking, before the installation directory is made.
        root, install, menu = self.folders()
        script = install_script(kxwine.winpath(install), kxwine.winpath(menu), chosen=(105,), done=False,
                                during="box %s\nexpect 65535 ~ Damaged installer: \n" % ALERT +
                                phase("Decompressing...") + "box %s\npress 2\nexit 1\n" % ALERT)
        runs.append((script.replace(kxwine.command(kxwine.SETUP), kxwine.command(kxextract.CUT_SETUP), 1),
                     root, install))
        wz.run_in(self, [(script, root) for script, root, _ in runs])
        for _, root, install in runs:
            self.assertFalse(os.path.exists(install), "nothing installed")
            self.assertEqual(os.listdir(os.path.join(root, "Programs")), [], "no Start-menu folder")


if __name__ == "__main__":
    unittest.main()
