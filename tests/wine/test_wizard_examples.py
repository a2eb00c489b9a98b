"""The example-projects page: the warnings on leaving it (exact texts, in order, only for chosen sets
whose tool was not found and whose batch file is not in the installation directory, on Back as on
Next), the COMSPEC rule (COMSPEC unset drops the command-line sets with its message; a value ending
in ".COM" counts as set), box 505 unchecked and disabled on every visit, and the first-visit
preselection by a batch file already in the installation directory.

Nothing in the test prefix has a tool chain, so every chosen set's tool counts as not found."""
import os
import unittest

import kxwine
import kxwizard as wz
from kxwizard import boxes, cancel, expect_boxes, page, start, warnings

NO_COMSPEC = "COMSPEC="
LEGACY_COMSPEC = "COMSPEC=C:\\DOS\\COMMAND.COM"


def kit_with(folder, batch_files):
    """An installation directory in folder holding the given batch files; its Windows path."""
    kit = os.path.join(folder, "Kit")
    os.mkdir(kit)
    for name in batch_files:
        with open(os.path.join(kit, name), "w") as f:
            f.write("@echo off\r\n")
    return kxwine.winpath(kit)


def to_examples(kit, *env):
    return (start(*env) + page("welcome", buttons=False) + "wizard next\n" + page("directories", buttons=False) +
            wz.directories(kit) + "wizard next\n" + page("examples"))


class Warnings(kxwine.ScenarioTest):
    def test_warnings_on_leaving(self):
        everything = ("ide", "vc", "borland", "watcom")
        command_line = ("vc", "borland", "watcom")
        batch_files = ("VarsVC.bat", "VarsBC.bat", "VarsWAT.bat")
        back_to_examples = "wizard back\n" + page("examples")
        # (what, environment, batch files in the installation directory, sets chosen, leave by,
        #  messages shown, page reached, steps after that)
        cases = [
            ("all chosen, Next", (), (), everything, "next", ("ide", "vc", "borland", "watcom"), "ready", ""),
            ("all chosen, Back", (), (), everything, "back", ("ide", "vc", "borland", "watcom"), "directories", ""),
            ("none chosen", (), (), (), "next", (), "ready", ""),
            ("batch files stand in for the tools", (), ("VarsVC.bat", "VarsWAT.bat"), command_line, "back",
             ("borland",), "directories", ""),
            # The flags stay as chosen, and every leave warns again.
            ("the IDE on every leave", (), (), ("ide",), "next", ("ide",), "ready",
             back_to_examples + expect_boxes(("ide",)) + "wizard back\n" + warnings("ide") + page("directories")),
            ("no COMSPEC: the warnings, then the command-line sets dropped", (NO_COMSPEC,), (), ("ide", "vc"),
             "next", ("ide", "vc", "comspec"), "ready",
             back_to_examples + expect_boxes(("ide",)) + "wizard next\n" + warnings("ide") + page("ready")),
            ("no COMSPEC, Back", (NO_COMSPEC,), (), ("vc",), "back", ("vc", "comspec"), "directories",
             "wizard next\n" + page("examples") + expect_boxes(())),
            ("no COMSPEC, a batch file in place", (NO_COMSPEC,), ("VarsBC.bat",), ("borland",), "next",
             ("comspec",), "ready", ""),
            ("no COMSPEC, nothing chosen", (NO_COMSPEC,), (), (), "next", (), "ready", ""),
            ("a COMSPEC ending in .COM is set", (LEGACY_COMSPEC,), batch_files, command_line, "next", (), "ready",
             back_to_examples + expect_boxes(command_line)),
        ]
        runs = []
        for what, env, files, chosen, leave, shown, reached, after in cases:
            folder = self.fresh_dir()
            steps = to_examples(kit_with(folder, files), *env)
            steps += "expect 505 unchecked\nexpect 505 disabled\n" + boxes(chosen) + "wizard %s\n" % leave
            steps += warnings(*shown) + page(reached) + after + cancel(0)
            runs.append((steps, folder))
        wz.run_in(self, runs)


class FoundTools(kxwine.ScenarioTest):
    def test_found_tools_are_chosen_and_not_warned_about(self):
        # Visual C++ and Borland on this process's search path: detection chooses them, and
        # leaving with them chosen warns about the IDE alone, with or without a batch file.
        root = self.fresh_dir()
        for folder, name in (("VC98/Bin", "VCVARS32.BAT"), ("BC5/BIN", "bcc32.exe")):
            os.makedirs(os.path.join(root, folder))
            with open(os.path.join(root, folder, name), "wb") as f:
                f.write(b"@echo off\r\n")
        # WINEPATH reaches the PATH of a process that Wine starts from Linux (the robot); the
        # installer inherits that PATH. (Set by the robot's "env" step it would be a plain variable.)
        winepath = "%s\\VC98\\Bin;%s\\BC5\\BIN" % (kxwine.winpath(root), kxwine.winpath(root))
        runs = []
        for files in ((), ("VarsVC.bat",)):
            folder = self.fresh_dir()
            runs.append((to_examples(kit_with(folder, files)) + expect_boxes(("vc", "borland")) +
                         "check 105 on\nwizard next\n" + warnings("ide") + page("ready") + cancel(0), folder))
        wz.run_in(self, runs, env=dict(os.environ, WINEPATH=winepath))


class Preselection(kxwine.ScenarioTest):
    def test_first_visit_only(self):
        # Which sets detection chose: without batch files, the first visit shows just those.
        baseline = self.fresh_dir()
        code, output = kxwine.run_robot(to_examples(kit_with(baseline, ())) + "timeout 2\n" +
                                        "".join("expect %d unchecked\n" % box for box in (205, 305, 405)) +
                                        cancel(0), baseline)
        if code != 0:
            self.skipTest("detection chose a command-line set, so there is nothing to preselect:\n" + output)
        # Box 105 follows detection alone; the steps leave it out.
        cmd_line = {"vc": 205, "borland": 305, "watcom": 405}

        def shows(checked):
            return "".join("expect %d %s\n" % (box, "checked" if name in checked else "unchecked")
                           for name, box in cmd_line.items()) + "expect 505 unchecked\nexpect 505 disabled\n"

        cases = []
        for env, files, checked, after in [
            # Chosen by its batch file, it needs no warning.
            ((), ("VarsVC.bat",), ("vc",), "check 105 off\nwizard next\n" + page("ready")),
            ((), ("VarsVC.bat", "VarsBC.bat", "VarsWAT.bat"), ("vc", "borland", "watcom"), ""),
            ((NO_COMSPEC,), ("VarsVC.bat", "VarsBC.bat"), (), ""),
            ((LEGACY_COMSPEC,), ("VarsWAT.bat",), ("watcom",), ""),
        ]:
            folder = self.fresh_dir()
            cases.append((to_examples(kit_with(folder, files), *env) + shows(checked) + after + cancel(0), folder))
        # A later visit preselects nothing, even with another installation directory.
        folder = self.fresh_dir()
        second = os.path.join(folder, "Second")
        os.mkdir(second)
        kit_with(second, ("VarsBC.bat",))
        cases.append((to_examples(kit_with(folder, ())) + shows(()) + "check 105 off\nwizard back\n" +
                      page("directories") + wz.directories(kxwine.winpath(os.path.join(second, "Kit"))) +
                      "wizard next\n" + page("examples") + shows(()) + cancel(0), folder))
        wz.run_in(self, cases)


if __name__ == "__main__":
    unittest.main()
