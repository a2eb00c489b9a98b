"""The installer under each Windows version Wine can pose as (winecfg -v): a /quick run and a whole
interactive installation give the same files, links and batch files as under Wine's default
version, and under Windows 98 so does the legacy command-prompt mode (COMSPEC ending in ".com").
Each version is a test class with a prefix of its own, made once for the class; CTest runs the
classes side by side."""
import os

import kxextract
import kxstartmenu as sm
import kxwine
import test_install
from kxstartmenu import install_script


class Scenarios:
    """The scenarios of one version; a subclass names the version (winecfg's name) and the start of
    what `ver` reports under it."""

    VERSION = None
    REPORTS = None

    @classmethod
    def setUpClass(cls):
        cls.prefix = kxwine.PrivatePrefix("version-" + cls.VERSION)
        cls.addClassCleanup(cls.prefix.close)
        cls.prefix.wine("winecfg", "-v", cls.VERSION)
        reported = cls.prefix.wine("cmd", "/c", "ver").stdout.strip()
        if not reported.startswith("Microsoft Windows " + cls.REPORTS):
            raise AssertionError("winecfg -v %s: ver says %r" % (cls.VERSION, reported))

    assert_menu = test_install.Installation.assert_menu
    assert_install_dir = test_install.Installation.assert_install_dir

    def test_quick(self):
        tz = "UTC"
        root = self.fresh_dir()
        env = dict(kxextract.wine_env(tz), KX_WINEPREFIX=self.prefix.path)
        code, output = kxwine.run_robot(kxextract.start() + "exit 0\n", root, env=env)
        self.assertEqual(code, 0, "robot failed:\n" + output)
        self.assertEqual(kxwine.tree(root), kxwine.tree(kxwine.CONTENT))
        stamp = kxextract.local_epoch(kxextract.RELEASE_STAMP, tz)
        for path, _ in kxextract.entries():
            self.assertEqual(os.stat(kxextract.local_path(root, path)).st_mtime, stamp, path)

    def test_interactive_installation(self):
        # Three of the four sets, so that both a chosen and a left-out set show.
        folders = test_install.Folders(self)
        chosen = (105, 205, 405)
        self.drive(install_script(folders.I, folders.M, chosen=chosen), folders.root, env=self.prefix.env)
        links = sm.fixed_links(folders.I, [])
        links.update(sm.ide_links(folders.I))
        for key in ("vc", "wat"):
            links.update(sm.command_links(key, folders.I, test_install.CMD))
        self.assert_menu(folders, links, env=self.prefix.env)
        self.assert_install_dir(folders, chosen, {
            "VarsVC.bat": sm.batch_text(folders.I, test_install.NOT_FOUND["vc"]),
            "VarsWAT.bat": sm.batch_text(folders.I, test_install.NOT_FOUND["wat"]),
        })


class Win98(Scenarios, kxwine.ScenarioTest):
    VERSION, REPORTS = "win98", "4.10"

    def test_legacy_shell(self):
        # COMMAND.COM as the command prompt: .pif links with "/E:4096 ", the installation path's
        # short form in the arguments and batch files, the quoted PATH line.
        folders = test_install.Folders(self, install_name="Kit Dir")
        comspec = "C:\\DOS\\COMMAND.COM"
        chosen = (205, 305)
        self.drive(install_script(folders.I, folders.M, chosen=chosen, comspec=comspec), folders.root,
                   env=self.prefix.env)
        short = sm.short_path(folders.install, env=self.prefix.env)
        self.assertNotIn(" ", short)
        links = sm.fixed_links(folders.I, [])
        for key in ("vc", "bc"):
            links.update(sm.command_links(key, folders.I, comspec, base=short, legacy=True))
        self.assert_menu(folders, links, env=self.prefix.env)
        self.assert_install_dir(folders, chosen, {
            "VarsVC.bat": sm.batch_text(short, test_install.NOT_FOUND["vc"], legacy=True),
            "VarsBC.bat": sm.batch_text(short, test_install.NOT_FOUND["bc"], legacy=True),
        })


class Win2k(Scenarios, kxwine.ScenarioTest):
    VERSION, REPORTS = "win2k", "5.0"


class WinXP(Scenarios, kxwine.ScenarioTest):
    VERSION, REPORTS = "winxp", "5.1"


class Win7(Scenarios, kxwine.ScenarioTest):
    VERSION, REPORTS = "win7", "6.1"


class Win10(Scenarios, kxwine.ScenarioTest):
    VERSION, REPORTS = "win10", "10.0"


if __name__ == "__main__":
    import unittest
    unittest.main()
