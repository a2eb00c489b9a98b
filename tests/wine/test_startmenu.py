"""The Start-menu subsystem under Wine without the wizard: kx_startmenu_probe sets InstallState
from its arguments and runs MakeShortcut, BuildStartMenu, the example shortcuts and the batch files
on real folders; every link is read back through IShellLinkA."""
import os

import kxstartmenu as sm
import kxwine
from kxstartmenu import alert, probe


class Layout:
    """A fresh InstallDir and MenuDir (not yet created) with their Windows paths. InstallDir holds
    Uninstall.exe, as an installation's does when the Start-menu phase begins."""

    def __init__(self, test, menu_name="Norvale Kestrix", uninstaller=True):
        self.root = test.fresh_dir()
        self.install = os.path.join(self.root, "Inst")
        self.menu = os.path.join(self.root, "Menu", menu_name)
        os.makedirs(self.install)
        if uninstaller:
            sm.place(self.install, ["Uninstall.exe"])
        os.makedirs(os.path.dirname(self.menu))
        self.I = kxwine.winpath(self.install)
        self.M = kxwine.winpath(self.menu)

    def state(self, *more):
        return ("InstallDir=" + self.I, "MenuDir=" + self.M) + more


class FixedEntries(kxwine.ScenarioTest):
    def test_each_entry_on_its_condition_file(self):
        cases = [
            [],  # only the uninstall program and page: only Uninstall.lnk
            ["Readme.html"],  # the readme link and the Internet shortcut
            ["Bin\\Monitor.mbi", "Bin\\Graphmon.mbi"],  # both boot diskettes
            sm.CONDITION_FILES,
        ]
        layouts = []
        for present in cases:
            layout = Layout(self)
            sm.place(layout.install, present)
            layouts.append(layout)
        results = [kxwine.run_robot(probe(*layout.state("menu")) + "exit 0\n", layout.root)
                   for layout in layouts]
        for present, layout, (code, log) in zip(cases, layouts, results):
            with self.subTest(present=present):
                self.assertEqual(code, 0, log)
                expected = sm.fixed_links(layout.I, present)
                self.assertEqual(sm.read_links(layout.menu), expected)
                menu_files = set(os.listdir(layout.menu))
                url = {"Norvale Web Site.url"} if "Readme.html" in present else set()
                self.assertEqual(menu_files, set(expected) | url)
                if url:
                    self.assertEqual(kxwine.read_bytes(os.path.join(layout.menu, "Norvale Web Site.url")), sm.url_file())
                self.assertEqual(kxwine.read_bytes(os.path.join(layout.install, "Uninstall.html")),
                                 sm.uninstall_page(layout.M, layout.I))
                self.assertEqual(sorted(os.listdir(layout.install)),
                                 sorted({p.split("\\")[0] for p in present} | {"Uninstall.exe", "Uninstall.html"}))

    def test_second_run_replaces_and_keeps_one_copy(self):
        layout = Layout(self)
        sm.place(layout.install, sm.CONDITION_FILES)
        with open(os.path.join(layout.install, "Uninstall.html"), "wb") as f:
            f.write(b"an older page, longer than the new one " * 100)
        for _ in range(2):
            self.drive(probe(*layout.state("menu")) + "exit 0\n", layout.root)
        self.assertEqual(sm.read_links(layout.menu), sm.fixed_links(layout.I, sm.CONDITION_FILES))
        self.assertEqual(len(os.listdir(layout.menu)), 10)
        self.assertEqual(kxwine.read_bytes(os.path.join(layout.install, "Uninstall.html")),
                         sm.uninstall_page(layout.M, layout.I))

    def test_menu_folder_that_cannot_be_entered(self):
        # A missing parent: only the last component is created, so MenuDir cannot be entered and
        # the fixed entries land in the installation directory after OK.
        layout = Layout(self)
        menu = kxwine.winpath(os.path.join(layout.root, "Missing", "Norvale Kestrix"))
        sm.place(layout.install, ["Readme.html"])
        message = "Error creating directory %s, Win32 error code: 00000003" % menu
        self.drive(probe("InstallDir=" + layout.I, "MenuDir=" + menu, "menu") + alert(message) + "exit 0\n",
                   layout.root)
        self.assertEqual(sm.read_links(layout.install), sm.fixed_links(layout.I, ["Readme.html"]))
        self.assertEqual(sorted(os.listdir(layout.install)),
                         ["Norvale Web Site.url", "Readme.html", "Readme.lnk", "Uninstall.exe", "Uninstall.html", "Uninstall.lnk"])
        self.assertFalse(os.path.exists(os.path.join(layout.root, "Missing")))
        # Cancel ends the run there.
        layout = Layout(self)
        self.drive(probe("InstallDir=" + layout.I, "MenuDir=" + menu, "menu") + alert(message, ok=False) + "exit 1\n",
                   layout.root)
        self.assertEqual(sorted(os.listdir(layout.install)), ["Uninstall.exe", "Uninstall.html"])

    def test_shortcut_that_cannot_be_saved(self):
        # A folder standing where Uninstall.lnk goes: Save fails with E_ACCESSDENIED.
        message = "Error creating shortcut Uninstall.lnk, return code: %d" % sm.E_ACCESSDENIED
        for ok in (True, False):
            with self.subTest(ok=ok):
                layout = Layout(self)
                os.makedirs(os.path.join(layout.menu, "Uninstall.lnk"))
                sm.place(layout.install, ["Bin\\Monitor.mbi"])
                # OK goes on with the next operation; Cancel ends the probe with exit code 1.
                self.drive(probe(*layout.state("menu", "ide")) + alert(message, ok) +
                           "exit %d\n" % (0 if ok else 1), layout.root)
                self.assertEqual(os.path.exists(os.path.join(layout.menu, sm.IDE_FOLDER)), ok)


class MakeShortcutRules(kxwine.ScenarioTest):
    def test_targets_and_working_directories(self):
        layout = Layout(self)
        os.makedirs(layout.menu)
        steps = probe(*layout.state(
            "cd=" + layout.M,
            "link=rel.lnk|Bin\\Bootdisk.exe|Monitor A:|-|0|Bin|-",
            "link=root.lnk|\\Tools\\x.exe|-|-|0|..|-",
            "link=drive.lnk|D:\\Tools\\x.exe|-|-|0|-|-",
            "link=url.lnk|http://www.example.com/|-|-|0|-|-",
            "link=icon.lnk|Readme.html|-|C:\\VS\\msdev.exe|3|Docs|A description")) + "exit 0\n"
        self.drive(steps, layout.root)
        links = sm.read_links(layout.menu)
        self.assertEqual(links["rel.lnk"], sm.link(layout.I + "\\Bin\\Bootdisk.exe", "Monitor A:", layout.I + "\\Bin"))
        # Set unchanged: Wine completes a leading backslash with the drive of the current folder.
        self.assertEqual(links["root.lnk"], sm.link(layout.M[:2] + "\\Tools\\x.exe", "", layout.I + "\\.."))
        self.assertEqual(links["drive.lnk"], sm.link("D:\\Tools\\x.exe"))
        # Wine turns a URL given to SetPath into a path under the current folder; it is not joined
        # with InstallDir.
        self.assertNotIn(layout.I, links["url.lnk"]["path"])
        self.assertTrue(links["url.lnk"]["path"].startswith(layout.M + "\\http"), links["url.lnk"])
        self.assertEqual(links["icon.lnk"], sm.link(layout.I + "\\Readme.html", "", layout.I + "\\Docs",
                                                    "C:\\VS\\msdev.exe,3", "A description"))
        self.assertEqual(sorted(os.listdir(layout.menu)), sorted(links))

    def test_command_prompt_template(self):
        comspec = "C:\\windows\\system32\\cmd.exe"
        template = {"icon": "C:\\windows\\system32\\shell32.dll,7", "desc": "Kestrix prompt", "hotkey": "1617"}
        cases = [
            # (legacy, template present): normal mode starts from Bin\Prompt.lnk when there is one.
            (False, True), (False, False), (True, True),
        ]
        for legacy, present in cases:
            with self.subTest(legacy=legacy, template=present):
                layout = Layout(self)
                os.makedirs(layout.menu)
                if present:
                    os.makedirs(os.path.join(layout.install, "Bin"))
                    sm.make_link(os.path.join(layout.install, "Bin", "Prompt.lnk"), "C:\\Other\\prompt.exe",
                                 "/q", "C:\\Other", "C:\\windows\\system32\\shell32.dll", 7, "Kestrix prompt", 1617)
                self.drive(probe(*layout.state("ComSpec=" + comspec, "Legacy=%d" % legacy,
                                               "ShortInstallDir=C:\\SHORT", "cmdline=vc")) + "exit 0\n", layout.root)
                expected = sm.command_links("vc", layout.I, comspec, base="C:\\SHORT" if legacy else None,
                                            legacy=legacy, template=template if present and not legacy else None)
                self.assertEqual(sm.read_links(layout.menu), expected)
                self.assertEqual(os.listdir(layout.menu), [sm.SETS["vc"][2]])

    def test_over_long_values_are_reported_not_cut(self):
        # InstallDir of 243 characters: "Bin\Monitor.mbi" joined to it fits 259, the target
        # "Bin\Bootdisk.exe" does not.
        layout = Layout(self)
        pad = 243 - len(layout.I) - 1
        install = os.path.join(layout.install, "d" * pad)
        os.makedirs(install)
        I = kxwine.winpath(install)
        self.assertEqual(len(I), 243)
        sm.place(install, ["Bin\\Monitor.mbi", "Uninstall.exe"])
        boot = "Error creating shortcut Create Monitor Boot Diskette.lnk, return code: %d" % sm.TOO_LONG
        # The legacy command-line arguments: 8 + 4 + 243 + 12 characters do not fit 259 either.
        steps = probe("InstallDir=" + I, "MenuDir=" + layout.M, "ComSpec=C:\\DOS\\COMMAND.COM", "Legacy=1",
                      "ShortInstallDir=" + I, "menu", "cmdline=vc") + alert(boot)
        for name in sm.EXAMPLES:
            steps += alert("Error creating shortcut %s.pif, return code: %d" % (name, sm.TOO_LONG))
        self.drive(steps + "exit 0\n", layout.root)
        self.assertEqual(sorted(sm.read_links(layout.menu)), ["Uninstall.lnk"])
        self.assertEqual(os.listdir(os.path.join(layout.menu, sm.SETS["vc"][2])), [])

    def test_sub_folder_too_long_or_not_enterable(self):
        # A file where the Visual C++ folder goes: it cannot be entered (error 267), and after OK
        # that set makes no shortcuts; the IDE's links of the same names in the folder entered
        # before are left as they were, and the next set gets its own folder. Cancel ends there.
        comspec = "C:\\windows\\system32\\cmd.exe"
        vc, bc = sm.SETS["vc"][2], sm.SETS["bc"][2]
        for ok in (True, False):
            with self.subTest(answer="OK" if ok else "Cancel"):
                layout = Layout(self)
                sm.place(layout.menu, [vc], b"not a folder")
                steps = probe(*layout.state("ComSpec=" + comspec, "IdeCommand=C:\\VS\\msdev.exe", "menu", "ide",
                                            "cmdline=vc", "cmdline=bc"))
                steps += alert("Error creating directory %s\\%s, Win32 error code: 0000010B" % (layout.M, vc), ok)
                self.drive(steps + "exit %d\n" % (0 if ok else 1), layout.root)
                expected = sm.fixed_links(layout.I, [])
                expected.update(sm.ide_links(layout.I, "C:\\VS\\msdev.exe"))
                if ok:
                    expected.update(sm.command_links("bc", layout.I, comspec))
                self.assertEqual(sm.read_links(layout.menu), expected)
                self.assertEqual(kxwine.read_bytes(os.path.join(layout.menu, vc)), b"not a folder")
                self.assertEqual(sorted(os.listdir(layout.menu)),
                                 sorted(["Uninstall.lnk", sm.IDE_FOLDER, vc] + ([bc] if ok else [])))

        # A MenuDir too long for "\Visual Studio Demos": reported with the path that did not fit
        # (here longer than a message may be); no link lands in the folder that is current.
        layout = Layout(self, menu_name="m" * 150)
        menu = layout.menu + "m" * (245 - len(layout.M))
        os.makedirs(menu)
        M = kxwine.winpath(menu)
        steps = probe("InstallDir=" + layout.I, "MenuDir=" + M, "cd=" + M, "ide")
        steps += alert("Internal: Error message too long") + "exit 0\n"
        self.drive(steps, layout.root)
        self.assertEqual(os.listdir(menu), [])


class ExampleShortcuts(kxwine.ScenarioTest):
    def test_each_set_gets_its_own_examples(self):
        layout = Layout(self)
        ide = "C:\\Program Files\\DevStudio\\SharedIDE\\bin\\MSDEV.EXE"
        comspec = "C:\\windows\\system32\\cmd.exe"
        self.drive(probe(*layout.state("ComSpec=" + comspec, "IdeCommand=" + ide, "menu", "ide",
                                       "cmdline=vc", "cmdline=bc", "cmdline=wat")) + "exit 0\n", layout.root)
        expected = sm.fixed_links(layout.I, [])
        expected.update(sm.ide_links(layout.I, ide))
        for key in sm.SETS:
            expected.update(sm.command_links(key, layout.I, comspec))
        self.assertEqual(sm.read_links(layout.menu), expected)
        self.assertEqual(sorted(os.listdir(layout.menu)),
                         sorted(["Uninstall.lnk", sm.IDE_FOLDER] + [s[2] for s in sm.SETS.values()]))

    def test_entries_the_payload_does_not_have(self):
        # A workspace at the archive's root works in InstallDir; a ".dsw" folder holding a short
        # name is no workspace; a Makefile directly in the set's folder is named after the folder.
        layout = Layout(self)
        entries = os.path.join(layout.root, "entries.txt")
        with open(entries, "w") as f:
            f.write("Top.dsw\nDemomsdev\\A.dsw\\abc\nDemomsvc\\Makefile\nDemomsvc\\Sample\\Makefile\n"
                    "Demomsdev\\Sample\\Makefile\nDemomsvc\\Sample\\Sample.c\n")
        comspec = "C:\\windows\\system32\\cmd.exe"
        self.drive(probe(*layout.state("entries=" + kxwine.winpath(entries), "ComSpec=" + comspec,
                                       "IdeCommand=C:\\VS\\msdev.exe", "menu", "ide", "cmdline=vc")) + "exit 0\n",
                   layout.root)
        folder = sm.SETS["vc"][2]
        self.assertEqual(sm.read_links(layout.menu), {
            "Uninstall.lnk": sm.fixed_links(layout.I, [])["Uninstall.lnk"],
            sm.IDE_FOLDER + "/Top.lnk": sm.link(layout.I + "\\Bin\\Dbgshell.exe", '"C:\\VS\\msdev.exe" "Top.dsw"',
                                                layout.I, "C:\\VS\\msdev.exe"),
            folder + "/Demomsvc.lnk": sm.link(comspec, '/k "%s\\VarsVC.bat"' % layout.I, layout.I + "\\Demomsvc"),
            folder + "/Sample.lnk": sm.link(comspec, '/k "%s\\VarsVC.bat"' % layout.I, layout.I + "\\Demomsvc\\Sample"),
        })


class BatchFiles(kxwine.ScenarioTest):
    def test_lines_of_each_tool_chain(self):
        layout = Layout(self, uninstaller=False)
        state = layout.state("ShortInstallDir=C:\\PROG~FBU\\NORV~2PO", "VcOffPath=1", "BorlandOffPath=1",
                             "BorlandToolPath=C:\\BC5\\BIN\\bcc32.exe", "WatcomOffPath=0",
                             "WatcomEnvPath=C:\\WATCOM\\ENV.BAT")
        self.drive(probe(*(state + ("batch=vc", "batch=bc", "batch=wat"))) + "exit 0\n", layout.root)
        short = "C:\\PROG~FBU\\NORV~2PO"
        self.assertEqual(kxwine.tree(layout.install), {
            "VarsVC.bat": sm.batch_text(short, 'CALL "<Microsoft Visual C++ BIN Directory>\\VCVARS32.BAT"'),
            "VarsBC.bat": sm.batch_text(short, "SET PATH=C:\\BC5\\BIN;%PATH%"),
            "VarsWAT.bat": sm.batch_text(short),
        })
        layout = Layout(self, uninstaller=False)
        self.drive(probe(*layout.state("ShortInstallDir=C:\\K", "Legacy=1", "WatcomOffPath=1",
                                       "WatcomEnvPath=C:\\WATCOM\\ENV.BAT", "batch=wat")) + "exit 0\n", layout.root)
        self.assertEqual(kxwine.tree(layout.install),
                         {"VarsWAT.bat": sm.batch_text("C:\\K", 'CALL "C:\\WATCOM\\ENV.BAT"', legacy=True)})

    def test_existing_batch_file_is_left_alone(self):
        layout = Layout(self, uninstaller=False)
        old = {"VarsVC.bat": b"", "VarsBC.bat": b"SET PATH=D:\\BC\\BIN;%PATH%\r\nedited by hand"}
        for name, data in old.items():
            with open(os.path.join(layout.install, name), "wb") as f:
                f.write(data)
        os.utime(os.path.join(layout.install, "VarsVC.bat"), (1234567890, 1234567890))
        self.drive(probe(*layout.state("ShortInstallDir=C:\\K", "VcOffPath=1", "batch=vc", "batch=bc",
                                       "batch=wat")) + "exit 0\n", layout.root)
        self.assertEqual(kxwine.tree(layout.install), dict(old, **{"VarsWAT.bat": sm.batch_text("C:\\K")}))
        self.assertEqual(os.stat(os.path.join(layout.install, "VarsVC.bat")).st_mtime, 1234567890)


if __name__ == "__main__":
    import unittest
    unittest.main()
