"""Whole interactive runs, from the welcome page to the closing message: the payload files of the
chosen example sets, and only those, land in the chosen installation directory byte for byte with
the release time stamp, and the run ends with exit code 0; COMSPEC unset drops the command-line sets
from the installation. An installation directory whose parent is missing ends the run with its
message and exit code 1, writing nothing."""
import os
import unittest

import kxextract
import kxwine
import kxwizard as wz
from kxwizard import boxes, page, start, warnings

TZ = "UTC"


def through_wizard(kit, menu, chosen, shown, *env):
    """Every page with its default buttons, the chosen sets, the expected warnings, then Finish."""
    return (start(*env) + page("welcome") + "wizard next\n" + page("directories") +
            wz.directories(kxwine.winpath(kit), kxwine.winpath(menu)) + "wizard next\n" + page("examples") +
            boxes(chosen) + "wizard next\n" + warnings(*shown) + page("ready") + "wizard finish\n")


class WholeRun(kxwine.ScenarioTest):
    def test_chosen_sets_are_installed(self):
        # (environment, sets chosen, warnings shown, example folders written)
        cases = [
            ((), ("ide", "borland"), ("ide", "borland"), {"Demomsdev", "Demobc"}),
            (("COMSPEC=C:\\DOS\\COMMAND.COM",), ("vc",), ("vc",), {"Demomsvc"}),
            # Without COMSPEC the command-line sets are dropped on leaving the page.
            (("COMSPEC=",), ("vc", "watcom"), ("vc", "watcom", "comspec"), set()),
        ]
        runs = []
        for env, chosen, shown, _ in cases:
            root = self.fresh_dir()
            script = (through_wizard(os.path.join(root, "Kit"), os.path.join(root, "Menu"), chosen, shown, *env) +
                      wz.message("Norvale Kestrix Installation Complete") + "exit 0\n")
            runs.append((script, root))
        wz.run_in(self, runs, env=kxextract.wine_env(TZ))

        stamp = kxextract.local_epoch(kxextract.RELEASE_STAMP, TZ)
        content = kxwine.tree(kxwine.CONTENT)
        example_folders = {name for name in os.listdir(kxwine.CONTENT) if name.startswith("Demo")}
        self.assertEqual(example_folders, {folder for _, folder, _ in wz.SETS.values()})
        for (env, chosen, _, folders), (_, root) in zip(cases, runs):
            with self.subTest(env=env, chosen=chosen):
                kit = os.path.join(root, "Kit")
                expected = {path: data for path, data in content.items()
                            if path.split("/")[0] not in example_folders - folders}
                # The times first: reading the files back moves their last-access time.
                for path in expected:
                    st = os.stat(os.path.join(kit, path))
                    self.assertEqual((st.st_mtime, st.st_atime), (stamp, stamp), path)
                # The payload's files all lie in folders; files at the top belong to the Start-menu phase.
                written = {path: data for path, data in kxwine.tree(kit).items() if "/" in path}
                self.assertEqual(sorted(written), sorted(expected))
                self.assertEqual(written, expected)

    def test_installation_directory_with_a_missing_parent(self):
        runs = []
        for answer in (1, 2):
            root = self.fresh_dir()
            kit = os.path.join(root, "missing", "Kit")
            text = "Error creating installation directory %s, Win32 error code: 00000003" % kxwine.winpath(kit)
            script = (through_wizard(kit, os.path.join(root, "Menu"), (), ()) +
                      "box %s\nexpect 65535 = %s\nexpect 1 = OK\nexpect 2 = Cancel\npress %d\nexit 1\n"
                      % (wz.ALERT, text, answer))
            runs.append((script, root))
        wz.run_in(self, runs)
        for _, root in runs:
            self.assertEqual(os.listdir(root), [], "nothing written")


if __name__ == "__main__":
    unittest.main()
