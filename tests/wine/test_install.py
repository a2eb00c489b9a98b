"""Whole interactive installations under Wine, driven by the robot from the welcome page to
"Norvale Kestrix Installation Complete": the installed tree, the Start-menu folder (every link read
back through IShellLinkA), Uninstall.html and the Internet shortcut byte for byte, the batch files,
and nothing else in either folder."""
import os

import kxstartmenu as sm
import kxwine
from kxstartmenu import alert, install_script

CMD = "C:\\windows\\system32\\cmd.exe"
TEMPLATE = {"icon": "C:\\windows\\system32\\shell32.dll,7", "desc": "Kestrix prompt", "hotkey": "1617"}
NOT_FOUND = {  # the tool line of each batch file when detection found nothing
    "vc": 'CALL "<Microsoft Visual C++ BIN Directory>\\VCVARS32.BAT"',
    "bc": "SET PATH=<Borland C/C++ BIN Directory>;%PATH%",
    "wat": 'CALL "<Watcom C/C++ Directory>\\ENV.BAT"',
}


class Folders:
    """A fresh run folder with the installation directory and the Start-menu folder inside."""

    def __init__(self, test, install_name="Kit", menu_name="Norvale Kestrix"):
        self.root = test.fresh_dir()
        self.install = os.path.join(self.root, install_name)
        self.menu = os.path.join(self.root, "Programs", menu_name)
        os.makedirs(os.path.dirname(self.menu))
        self.I = kxwine.winpath(self.install)
        self.M = kxwine.winpath(self.menu)


class Installation(kxwine.ScenarioTest):
    def assert_menu(self, folders, links, url=False, env=None):
        self.assertEqual(sm.read_links(folders.menu, env), links)
        made = set(kxwine.tree(folders.menu))
        self.assertEqual(made, set(links) | ({"Norvale Web Site.url"} if url else set()))
        if url:
            self.assertEqual(kxwine.read_bytes(os.path.join(folders.menu, "Norvale Web Site.url")), sm.url_file())

    def assert_install_dir(self, folders, chosen, extra):
        """The archive's files of the chosen sets, the uninstall page and the files of extra
        ({path: bytes}), nothing else."""
        expected = sm.content_files(chosen)
        expected["Uninstall.html"] = sm.uninstall_page(folders.M, folders.I)
        expected.update(sm.own_files())
        expected.update(extra)
        self.assertEqual(sm.installed_tree(folders.install), expected)

    def test_full_installation_then_again(self):
        folders = Folders(self)
        sm.place(folders.install, sm.CONDITION_FILES)
        os.makedirs(os.path.join(folders.install, "Bin"), exist_ok=True)
        sm.make_link(os.path.join(folders.install, "Bin", "Prompt.lnk"), "C:\\Other\\prompt.exe", "/q", "C:\\Other",
                     "C:\\windows\\system32\\shell32.dll", 7, "Kestrix prompt", 1617)
        # An empty VarsVC.bat is the user's: it stays, and its set is not warned about.
        sm.place(folders.install, ["VarsVC.bat"], b"")
        before = kxwine.tree(folders.install)

        links = sm.fixed_links(folders.I, sm.CONDITION_FILES)
        links.update(sm.ide_links(folders.I))
        for key in sm.SETS:
            links.update(sm.command_links(key, folders.I, CMD, template=TEMPLATE))
        extra = dict(before)
        extra["VarsBC.bat"] = sm.batch_text(folders.I, NOT_FOUND["bc"])
        extra["VarsWAT.bat"] = sm.batch_text(folders.I, NOT_FOUND["wat"])
        # The second installation over the same folders finds identical files and its own batch
        # files: nothing is asked, nothing is duplicated.
        for run in range(2):
            batches = ["VarsVC.bat"] + (["VarsBC.bat", "VarsWAT.bat"] if run else [])
            self.drive(install_script(folders.I, folders.M, existing_batches=batches), folders.root)
            self.assert_menu(folders, links, url=True)
            self.assert_install_dir(folders, (105, 205, 305, 405), extra)

    def test_only_uninstall_link_and_only_the_chosen_set(self):
        folders = Folders(self)
        self.drive(install_script(folders.I, folders.M, chosen=(205,)), folders.root)
        links = sm.fixed_links(folders.I, [])
        self.assertEqual(list(links), ["Uninstall.lnk"])
        links.update(sm.command_links("vc", folders.I, CMD))
        self.assert_menu(folders, links)
        self.assert_install_dir(folders, (205,), {"VarsVC.bat": sm.batch_text(folders.I, NOT_FOUND["vc"])})

    def test_legacy_shell(self):
        # COMSPEC ending in ".com": .pif links with "/E:4096 ", the short installation path in
        # the batch file and the arguments, the quoted PATH line, and no template (its settings
        # do not show up).
        folders = Folders(self, install_name="Kit Dir")
        sm.place(folders.install, ["Readme.html"])
        os.makedirs(os.path.join(folders.install, "Bin"))
        sm.make_link(os.path.join(folders.install, "Bin", "Prompt.lnk"), "C:\\Other\\prompt.exe", "/q", "C:\\Other",
                     "C:\\windows\\system32\\shell32.dll", 7, "Kestrix prompt", 1617)
        before = kxwine.tree(folders.install)
        comspec = "C:\\DOS\\COMMAND.COM"
        self.drive(install_script(folders.I, folders.M, chosen=(205, 405), comspec=comspec), folders.root)
        short = sm.short_path(folders.install)
        self.assertNotIn(" ", short)
        links = sm.fixed_links(folders.I, ["Readme.html"])
        for key in ("vc", "wat"):
            links.update(sm.command_links(key, folders.I, comspec, base=short, legacy=True))
        self.assert_menu(folders, links, url=True)
        self.assert_install_dir(folders, (205, 405), dict(before, **{
            "VarsVC.bat": sm.batch_text(short, NOT_FOUND["vc"], legacy=True),
            "VarsWAT.bat": sm.batch_text(short, NOT_FOUND["wat"], legacy=True),
        }))

    def test_relative_folders_are_made_absolute(self):
        # Both folders typed relative to the start directory (the installation directory with a
        # blank, in legacy mode): the wizard makes them absolute, so after the Start-menu phase,
        # whose current directory is the Start-menu folder, the short name is still found, and the
        # batch file, Uninstall.lnk and every link name the folders the files went to.
        folders = Folders(self, install_name="Kit Dir")
        comspec = "C:\\DOS\\COMMAND.COM"
        self.drive(install_script("Kit Dir", "Programs\\Norvale Kestrix", chosen=(205,), comspec=comspec), folders.root)
        short = sm.short_path(folders.install)
        self.assertNotIn(" ", short)
        links = sm.fixed_links(folders.I, [])
        links.update(sm.command_links("vc", folders.I, comspec, base=short, legacy=True))
        self.assert_menu(folders, links)
        self.assert_install_dir(folders, (205,), {"VarsVC.bat": sm.batch_text(short, NOT_FOUND["vc"], legacy=True)})

    def test_shortcut_that_cannot_be_saved(self):
        message = "Error creating shortcut Uninstall.lnk, return code: %d" % sm.E_ACCESSDENIED
        for ok in (True, False):
            with self.subTest(ok=ok):
                folders = Folders(self)
                os.makedirs(os.path.join(folders.menu, "Uninstall.lnk"))
                self.drive(install_script(folders.I, folders.M, chosen=(105,), during=alert(message, ok), done=ok) +
                           ("" if ok else "exit 1\n"), folders.root)
                links = sm.ide_links(folders.I) if ok else {}
                self.assertEqual(sm.read_links(folders.menu), links)
                self.assertEqual(set(kxwine.tree(folders.menu)), set(links))

    def test_menu_folder_that_cannot_be_entered(self):
        # A Start-menu folder whose parent is missing: its message, then each sub-folder's. The
        # fixed entries land in the installation directory, which is still current; the example
        # sets make no shortcuts, so none replaces another's of the same name there.
        folders = Folders(self)
        menu = folders.M.replace("\\Programs\\", "\\Missing\\")
        during = alert("Error creating directory %s, Win32 error code: 00000003" % menu)
        for folder in (sm.IDE_FOLDER, sm.SETS["vc"][2]):
            during += alert("Error creating directory %s\\%s, Win32 error code: 00000003" % (menu, folder))
        self.drive(install_script(folders.I, menu, chosen=(105, 205), during=during), folders.root)
        links = sm.fixed_links(folders.I, [])
        self.assertEqual(sm.read_links(folders.install), links)
        expected = sm.content_files((105, 205))
        expected["Uninstall.html"] = sm.uninstall_page(menu, folders.I)
        expected["VarsVC.bat"] = sm.batch_text(folders.I, NOT_FOUND["vc"])
        expected.update(sm.own_files())
        self.assertEqual(set(kxwine.tree(folders.install)), set(expected) | set(links))
        self.assertFalse(os.path.exists(os.path.join(folders.root, "Missing")))
        self.assertEqual(os.listdir(os.path.dirname(folders.menu)), [])


class DetectedToolChains(kxwine.ScenarioTest):
    def test_found_tools_in_links_and_batch_files(self):
        # The IDE registered for .dsw (version 6) with VCVARS32.BAT in a folder beside it, and
        # bcc32.exe registered for .cpp; Watcom is not found. Keys below HKCR: a prefix of its own.
        import test_toolchain as tc
        prefix = self.private_prefix()
        ide = "C:\\Dev\\MSDEV\\Bin\\msdev.exe"
        tc.make_tree(prefix.drive_c, {ide: tc.IDE6, "C:\\Dev\\VC98\\Bin\\VCVARS32.BAT": tc.TEXT,
                                      "C:\\BC5\\BIN\\bcc32.exe": tc.TEXT})
        keys = tc.association(".dsw", "kx.dsw", [("Open", '"%s" "%%1"' % ide)], default_verb="Open")
        keys += tc.association(".cpp", "kx.cpp", [("Open", '"C:\\BC5\\BIN\\bcc32.exe" "%1"')])
        folders = Folders(self)
        regpath = os.path.join(folders.root, "keys.reg")
        with open(regpath, "w", encoding=kxwine.ENCODING, newline="") as f:
            f.write(tc.reg_file([], keys))
        prefix.wine("reg", "import", kxwine.winpath(regpath))

        self.drive(install_script(folders.I, folders.M, chosen=(105, 205, 305, 405),
                                  warned=(405,)), folders.root, env=prefix.env)
        links = sm.fixed_links(folders.I, [])
        links.update(sm.ide_links(folders.I, ide))
        for key in sm.SETS:
            links.update(sm.command_links(key, folders.I, CMD))
        self.assert_menu(folders, links, env=prefix.env)
        self.assertEqual(sm.installed_tree(folders.install), dict(sm.content_files(), **sm.own_files(), **{
            "Uninstall.html": sm.uninstall_page(folders.M, folders.I),
            "VarsVC.bat": sm.batch_text(folders.I, 'CALL "C:\\Dev\\VC98\\Bin\\VCVARS32.BAT"'),
            "VarsBC.bat": sm.batch_text(folders.I, "SET PATH=C:\\BC5\\BIN;%PATH%"),
            "VarsWAT.bat": sm.batch_text(folders.I, NOT_FOUND["wat"]),
        }))

    assert_menu = Installation.assert_menu


if __name__ == "__main__":
    import unittest
    unittest.main()
