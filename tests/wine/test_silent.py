"""Unattended installations (/silent) and the log of a run (/log=): the robot watches every silent
run for a window of the installer from its start to its end (the windowless step, every
millisecond), whatever happens; the exit code and the log say what happened. The same choices by
the wizard and by /silent give the same files, links and batch files; the defaults, with the
Start-menu folder under the all-users Programs folder; the command line's quoting forms and
refusals; the log of an interactive run, of /quick, and of a run that is killed."""
import os
import re
import shutil

import kxextract
import kxstartmenu as sm
import kxwine
import kxwizard
from kxstartmenu import install_script
from kxwizard import run_in

CAPTION = "Norvale Kestrix Installation"
SUFFIX = "Norvale Kestrix Evaluation Kit"
ALL_SETS = (105, 205, 305, 405)
OPTION_OF_BOX = {105: "ide", 205: "vc", 305: "bc", 405: "wat"}
# The archive's entries in directory order, and what the log says of a file written or replaced.
ENTRIES = kxextract.entries()
SIZE = {path: len(data) for path, data in ENTRIES}
FIRST = ENTRIES[0][0]


def logged_file(path, how="written"):
    return "file %s: %s (%d bytes)" % (how, path, SIZE[path])


NOTE = {box: "message not shown: " + kxwine.one_line(kxwizard.WARNINGS[key])
        for box, key in ((105, "ide"), (205, "vc"), (305, "borland"), (405, "watcom"))}


def silent(*params, setup=None, env=()):
    """Robot steps: setup.exe /silent with the parameters as written (quote them yourself)."""
    steps = "timeout 60\n" + "".join("env %s\n" % e for e in env)
    return steps + "start %s\n" % kxwine.command(setup or kxwine.SETUP, "/silent", *params)


class Run:
    """A run folder: the installation folder and the Start-menu folder inside it, the log beside
    them (in the run folder itself)."""

    def __init__(self, test, install="Kit", menu="Menu\\Norvale Kestrix", parents=True):
        self.root = test.fresh_dir()
        self.install = os.path.join(self.root, *install.split("\\"))
        self.menu = os.path.join(self.root, *menu.split("\\"))
        # The installer makes the last folder of each; the parents are there (unless not wanted).
        os.makedirs(os.path.dirname(self.menu), exist_ok=True)
        if parents:
            os.makedirs(os.path.dirname(self.install), exist_ok=True)
        self.log = os.path.join(self.root, "setup.log")
        self.I, self.M, self.L = (kxwine.winpath(p) for p in (self.install, self.menu, self.log))

    def params(self, *more):
        return ['"/dir=%s"' % self.I, '"/menu=%s"' % self.M, '"/log=%s"' % self.L] + list(more)

    def events(self):
        return kxwine.log_events(self.log)


class LogTest(kxwine.ScenarioTest):
    def assert_log(self, found, code, *expected):
        """The log ends with the exit code and holds each expected event, in this order."""
        self.assertEqual(found[-1], "exit code %d" % code, "\n".join(found))
        at = 0
        for event in expected:
            self.assertIn(event, found[at:], "\n".join(found))
            at = found.index(event, at) + 1


class Silent(LogTest):
    def assert_nothing_installed(self, run):
        """Nothing in the run folder but the log and the Start-menu folder's empty parent."""
        self.assertEqual(sorted(os.listdir(run.root)), ["Menu", "setup.log"])
        self.assertEqual(os.listdir(os.path.join(run.root, "Menu")), [])

    def snapshot(self, run):
        """Every file below both folders ({path: bytes}, links left out) and every link read back.
        The uninstall record's lines of links keep their kind, root and path but not their size and
        CRC (the bytes of a link hold the time stamps of its target), and its check line is only
        checked to seal the record."""
        files = {}
        for top in (run.install, run.menu):
            for path, data in kxwine.tree(top).items():
                if not path.endswith(".lnk"):
                    files[os.path.relpath(os.path.join(top, path), run.root)] = data
        record = os.path.relpath(os.path.join(run.install, "Uninstall.dat"), run.root)
        self.assertEqual(sm.installed_tree(run.install)["Uninstall.dat"], sm.SOUND_RECORD)
        lines = files[record].split(b"\r\n")
        self.assertTrue(lines[-2].startswith(b"check "), lines[-2:])
        files[record] = [re.sub(rb"^file (\w+) \d+ [0-9A-F]{8} (.*\.lnk)$", rb"link \1 \2", line) for line in lines[:-2]]
        return files, sm.read_links(run.menu)

    def test_same_choices_same_result_as_the_wizard(self):
        # Each choice twice over the same folders, by the wizard and then by /silent. Links hold the
        # time stamps of their targets, so they are compared field by field; every other file byte
        # for byte.
        cases = [ALL_SETS, (305,), (105, 405), ()]
        runs = [Run(self, install="Inst Dir\\Kit") for _ in cases]
        run_in(self, [(install_script(run.I, run.M, chosen=chosen), run.root) for run, chosen in zip(runs, cases)])
        by_wizard = [self.snapshot(run) for run in runs]
        for run in runs:
            shutil.rmtree(run.install)
            shutil.rmtree(run.menu)
        scripts = []
        for run, chosen in zip(runs, cases):
            sets = ",".join(OPTION_OF_BOX[box] for box in chosen) or "none"
            scripts.append((silent('"/dir=%s"' % run.I, '/menu="%s"' % run.M, "/examples=" + sets,
                                   "/log=" + run.L) + "windowless 0\n", run.root))
        run_in(self, scripts)
        for run, chosen, (files, links) in zip(runs, cases, by_wizard):
            with self.subTest(chosen=chosen):
                self.assertEqual(self.snapshot(run), (files, links))
                self.assertEqual(len(links), 1 + 3 * len(chosen))  # Uninstall.lnk and 3 per set
                self.assertEqual(sorted(os.path.basename(p) for p in files if p.endswith(".bat")),
                                 sorted(sm.BATCH_OF_BOX[box] for box in chosen if box in sm.BATCH_OF_BOX))
                self.assert_log(run.events(), 0, *[NOTE[box] for box in chosen])

    def test_every_outcome_without_a_window(self):
        big = ("Docs\\Api.txt", kxwine.read_bytes(os.path.join(kxwine.CONTENT, "Docs", "Api.txt")))
        cases = {
            # name: (prepare(run), extra parameters, setup, exit code, expected events)
            "notes only": (None, ["/examples=ide,vc"], None, 0,
                           [NOTE[105], NOTE[205], "example sets: ide,vc", logged_file("Docs\\Api.txt"),
                            "message not shown: Norvale Kestrix Installation Complete"]),
            # CREATE_NEW finds the folder as an existing file, which cannot be read for the
            # comparison; with /replace=all the create itself is refused.
            "a folder where a file goes": (lambda r: os.makedirs(os.path.join(r.install, "Docs", "Api.txt")), [], None, 2,
                                           ["file failed: Docs\\Api.txt, existing file unreadable, Win32 error code: "
                                            "00000005",
                                            "message not shown: Error reading existing file Docs\\Api.txt, Win32 error "
                                            "code: 00000005",
                                            logged_file("Docs\\Overview.txt")]),
            "a folder where a file goes, all replaced": (lambda r: os.makedirs(os.path.join(r.install, "Docs", "Api.txt")),
                                                         ["/replace=all"], None, 2,
                                                         ["file failed: Docs\\Api.txt, Win32 error code: 00000005",
                                                          "message not shown: Access denied writing file Docs\\Api.txt, "
                                                          "skipping",
                                                          logged_file("Docs\\Overview.txt")]),
            "a file where a folder goes": (lambda r: sm.place(r.install, ["Include"]), [], None, 2,
                                           ["file failed: Include\\kestrix.h, Win32 error code: 000000B7",
                                            "message not shown: Unable to create directory Include\\kestrix.h, "
                                            "Win32 error code: 000000B7",
                                            logged_file("Lib\\Kestrix.def")]),
            "a different file kept": (lambda r: sm.place(r.install, [big[0]], b"old"), [], None, 0,
                                      ["existing files that differ: kept (/replace=no)",
                                       "file kept: Docs\\Api.txt (differs, 3 bytes against %d; /replace=no)" % SIZE["Docs\\Api.txt"]]),
            "a different file replaced": (lambda r: sm.place(r.install, [big[0]], b"old"), ["/replace=ALL"], None, 0,
                                          ["existing files that differ: replaced (/replace=all)",
                                           logged_file("Docs\\Api.txt", "replaced")]),
            "an identical file kept": (lambda r: sm.place(r.install, [big[0]], big[1]), [], None, 0,
                                       ["file kept: Docs\\Api.txt (identical)"]),
            "no COMSPEC": (None, ["/examples=bc", "env"], None, 0,
                           ["message not shown: " + kxwine.one_line(kxwizard.WARNINGS["comspec"]),
                            "example sets: none", "COMSPEC: (not set)"]),
            "the parent folder missing": (None, [], None, 1,
                                          ["message not shown: Error creating installation directory %s, "
                                           "Win32 error code: 00000003"]),
            "a damaged payload": (None, [], kxextract.CUT_SETUP, 1, []),
        }
        runs = {}
        scripts = []
        for name, (prepare, extra, setup, code, _) in cases.items():
            missing = name == "the parent folder missing"
            run = runs[name] = Run(self, install="Missing\\Kit" if missing else "Kit", parents=not missing)
            if prepare:
                prepare(run)
            env = ["COMSPEC="] if "env" in extra else []
            params = run.params(*[e for e in extra if e != "env"])
            scripts.append((silent(*params, setup=setup, env=env) + "windowless %d\n" % code, run.root))
        run_in(self, scripts)
        for name, (prepare, extra, setup, code, expected) in cases.items():
            run = runs[name]
            with self.subTest(case=name):
                expected = [e % run.I if "%s" in e else e for e in expected]
                found = run.events()
                self.assert_log(found, code, *expected)
                if code == 1:
                    self.assert_nothing_installed(run)
                    continue
                written = kxwine.tree(run.install)
                if name == "a different file kept":
                    self.assertEqual(written["Docs/Api.txt"], b"old")
                elif not name.startswith("a folder where a file goes"):
                    self.assertEqual(written["Docs/Api.txt"], big[1])
        damaged = runs["a damaged payload"].events()
        self.assertTrue(any(e.startswith("message not shown: Damaged installer: ") for e in damaged), damaged)

    def test_full_disk(self):
        # The installation folder on a tmpfs with no room left, the log elsewhere: every file is
        # logged as failed, the run goes on to the end and exits with 2.
        run = Run(self)
        os.makedirs(run.install)
        self.small_disk(run.install, 0)
        self.drive(silent(*run.params("/examples=none")) + "windowless 2\n", run.root)
        found = run.events()
        self.assert_log(found, 2, "file failed: %s, 0 of %d bytes written, Win32 error code: 00000070" % (FIRST, SIZE[FIRST]),
                        "message not shown: Unable to write file %s, Win32 error code: 00000070" % FIRST,
                        "message not shown: Unable to write file Uninstall.html, Win32 error code: 00000070",
                        "message not shown: Norvale Kestrix Installation Complete")

    def test_log_on_a_full_disk(self):
        # The log can be created (an empty file takes no page) but takes no line: the installation
        # goes through, and the lost log makes its exit code 2.
        run = Run(self)
        disk = self.fresh_dir("disk")
        self.small_disk(disk, 0)
        log = os.path.join(disk, "setup.log")
        self.drive(silent('"/dir=%s"' % run.I, '"/menu=%s"' % run.M, "/examples=none", "/log=" + kxwine.winpath(log))
                   + "windowless 2\n", run.root)
        self.assertEqual(kxwine.read_bytes(log), b"")
        expected = sm.content_files(())
        expected["Uninstall.html"] = sm.uninstall_page(run.M, run.I)
        expected.update(sm.own_files())
        self.assertEqual(sm.installed_tree(run.install), expected)

    def test_refused_command_lines(self):
        # Each refusal: exit code 1, no window, nothing written but the log, which names the
        # parameter and the reason.
        cases = [
            (["/bogus"], "unknown parameter: /bogus"),
            (["/quick"], "unknown parameter: /quick"),
            (["-dir=C:\\K"], "unknown parameter: -dir=C:\\K"),
            (["/dir"], "missing value: /dir"),
            (['/dir=""'], "missing value: /dir="),
            (["/menu="], "missing value: /menu="),
            (["/examples=msvc"], "unknown value: /examples=msvc"),
            (["/examples=none,ide"], "unknown value: /examples=none,ide"),
            (["/examples=ide,IDE"], "repeated parameter: /examples=ide,IDE"),
            (["/replace=yes"], "unknown value: /replace=yes"),
            (["/dir=C:\\A", '"/DIR=C:\\B"'], "repeated parameter: /DIR=C:\\B"),
            (["/replace=no", "/replace=no"], "repeated parameter: /replace=no"),
            (["/silent"], "repeated parameter: /silent"),
            (["/log=C:\\other.log"], "repeated parameter: /log=C:\\other.log"),  # the first log is kept
            (["/dir=" + "d" * 260], "value longer than 259 characters: /dir=" + "d" * 260),
        ]
        runs = [Run(self) for _ in cases]
        run_in(self, [(silent("/log=" + run.L, *params) + "windowless 1\n", run.root)
                      for run, (params, _) in zip(runs, cases)])
        for run, (params, refusal) in zip(runs, cases):
            with self.subTest(params=params):
                self.assert_nothing_installed(run)
                self.assertEqual(run.events()[-3:], ["command line refused: " + refusal,
                                                     "message not shown: Invalid command line parameter",
                                                     "exit code 1"])
        # Without a log nothing at all is written, and the exit code alone tells.
        folder = self.fresh_dir()
        self.drive(silent("/bogus") + "windowless 1\n", folder)
        self.assertEqual(os.listdir(folder), [])

    def test_folders_by_the_page_rules(self):
        # A relative folder is made absolute against the start directory; one whose full path
        # breaks the length rule (258 characters) is refused before anything is written.
        run = Run(self)
        self.drive(silent("/dir=Rel\\..\\Kit", '"/menu=Rel Menu"', "/examples=NONE", "/log=setup.log") + "windowless 0\n",
                   run.root)
        self.assertEqual(sorted(os.listdir(run.root)), ["Kit", "Menu", "Rel Menu", "setup.log"])
        self.assert_log(run.events(), 0, "installation folder: %s\\Kit" % kxwine.winpath(run.root),
                        "Start-menu folder: %s\\Rel Menu" % kxwine.winpath(run.root), "example sets: none")
        self.assertEqual(sorted(kxwine.tree(os.path.join(run.root, "Kit"))), sorted(list(sm.content_files(()))
                         + ["Uninstall.dat", "Uninstall.exe", "Uninstall.html"]))
        self.assertEqual(list(sm.read_links(os.path.join(run.root, "Rel Menu"))), ["Uninstall.lnk"])

        for which in ("dir", "menu"):
            with self.subTest(folder=which):
                run = Run(self)
                base = kxwine.winpath(run.root) + "\\"
                long = base + "x" * (259 - len(base))  # 259 characters: one over the rule
                self.drive(silent("/%s=%s" % (which, long), "/log=" + run.L) + "windowless 1\n", run.root)
                self.assert_nothing_installed(run)
                what = "installation folder" if which == "dir" else "Start-menu folder"
                self.assert_log(run.events(), 1, "%s refused: %s is longer than 258 characters" % (what, long))

    def test_defaults(self):
        # Nothing but /silent: the directories page's default installation folder, the page's
        # folder name under the all-users Programs folder (not the user's), and the sets the
        # examples page preselects: here the Borland set, whose batch file is already in the
        # installation folder (no tool chain is installed in the prefix).
        prefix = self.private_prefix()
        install = os.path.join(prefix.drive_c, "Program Files", SUFFIX)
        common = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"
        menu = os.path.join(prefix.drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", SUFFIX)
        user_menu = os.path.join(prefix.drive_c, "users", kxwizard.USER, "AppData", "Roaming", "Microsoft", "Windows",
                                 "Start Menu", "Programs", SUFFIX)
        sm.place(install, ["VarsBC.bat"], b"rem mine\r\n")
        folder = self.fresh_dir()
        log = os.path.join(folder, "setup.log")
        self.drive(silent("/log=" + kxwine.winpath(log)) + "windowless 0\n", folder, env=prefix.env)
        found = kxwine.log_events(log)
        I = "C:\\Program Files\\" + SUFFIX
        self.assert_log(found, 0, "installation folder: " + I, "Start-menu folder: %s\\%s" % (common, SUFFIX),
                        "example sets: bc", "file kept: %s\\VarsBC.bat (exists)" % I)
        self.assertFalse(os.path.exists(user_menu))
        self.assertEqual(os.listdir(folder), ["setup.log"])
        expected = sm.content_files((305,))
        expected["Uninstall.html"] = sm.uninstall_page("%s\\%s" % (common, SUFFIX), I)
        expected["VarsBC.bat"] = b"rem mine\r\n"
        expected.update(sm.own_files())
        self.assertEqual(sm.installed_tree(install), expected)
        links = sm.fixed_links(I, [])
        links.update(sm.command_links("bc", I, "C:\\windows\\system32\\cmd.exe"))
        self.assertEqual(sm.read_links(menu, env=prefix.env), links)


class Logs(LogTest):
    def test_interactive_run_with_a_log(self):
        run = Run(self)
        steps = install_script(run.I, run.M, chosen=(105,)).replace(
            "start %s\n" % kxwine.command(kxwine.SETUP),
            "start %s\n" % kxwine.command(kxwine.SETUP, '"/log=%s"' % run.L))
        self.drive(steps, run.root)
        found = run.events()
        self.assertTrue(found[0].startswith("Norvale Kestrix setup "), found[0])
        self.assertEqual(found[1], 'command line: "%s" "/log=%s"' % (kxwine.winpath(kxwine.SETUP), run.L))
        self.assertRegex(found[2], r"^Windows \d+\.\d+ build \d+ .*, ANSI code page 1252, OEM code page \d+$")
        self.assert_log(found, 0, "start directory: " + kxwine.winpath(run.root),
                        "looked for the Visual Studio IDE: no program registered for .dsw files",
                        "looked for Visual C++ (VCVARS32.BAT): not found",
                        "message shown: " + kxwine.one_line(kxwizard.WARNINGS["ide"]),
                        "installation folder: " + run.I, "Start-menu folder: " + run.M, "example sets: ide",
                        "existing files that differ: asked", "phase: Decompressing...",
                        "phase: Creating Directories...", "folder made: " + run.I, "phase: Copying Files...",
                        logged_file(FIRST),
                        "file written: %s\\Uninstall.html (%d bytes)" % (run.I, len(sm.uninstall_page(run.M, run.I))),
                        "folder made: " + run.M,
                        "shortcut made: %s\\Uninstall.lnk, target %s\\Uninstall.exe, arguments none" % (run.M, run.I),
                        "folder made: %s\\Visual Studio Demos" % run.M,
                        "shortcut made: %s\\Visual Studio Demos\\Sample.lnk, target %s\\Bin\\Dbgshell.exe, "
                        'arguments "" "Sample.dsw"' % (run.M, run.I),
                        "message shown: Norvale Kestrix Installation Complete")
        # Every archive file of the chosen set is in the log, in directory order.
        written = [e.split(": ", 1)[1].rsplit(" (", 1)[0] for e in found if e.startswith("file written: ")]
        self.assertEqual([w for w in written if ":" not in w],
                         [p for p, _ in kxextract.entries() if not p.startswith(("Demomsvc", "Demobc", "Demowat"))])

    def test_quick_with_a_log_and_the_answers(self):
        # /quick keeps its boxes: the replace question and a message are logged with the answers.
        folder = self.fresh_dir()
        sm.place(folder, ["Docs\\Api.txt"], b"old")
        os.makedirs(os.path.join(folder, "Lib", "Kestrix.def"))
        log = os.path.join(folder, "quick.log")
        steps = "timeout 30\nstart %s\n" % kxwine.command(kxwine.SETUP, "/QUICK", "further", "/log=" + kxwine.winpath(log))
        steps += kxextract.confirm("press 102")
        steps += kxextract.alert("Error reading existing file Lib\\Kestrix.def, Win32 error code: 00000005") + "exit 0\n"
        self.drive(steps, folder)
        found = kxwine.log_events(log)
        self.assert_log(found, 0, logged_file(FIRST),
                        "answered Yes", logged_file("Docs\\Api.txt", "replaced"),
                        "file failed: Lib\\Kestrix.def, existing file unreadable, Win32 error code: 00000005",
                        "message shown: Error reading existing file Lib\\Kestrix.def, Win32 error code: 00000005",
                        "answered OK")
        self.assertTrue(any(e.startswith("replace question: Docs\\Api.txt 3 bytes ") for e in found), found)
        self.assertFalse(any(e.startswith("phase: ") for e in found))

    def test_a_killed_run_leaves_its_log(self):
        # The run is ended while the replace question waits: the log holds every line up to it.
        folder = self.fresh_dir()
        changed, before = ENTRIES[-1][0], ENTRIES[-2][0]
        sm.place(folder, [changed], b"old")
        log = os.path.join(folder, "Docs.log")
        steps = "timeout 30\nstart %s\n" % kxwine.command(kxwine.SETUP, "/quick", '/log="%s"' % kxwine.winpath(log))
        steps += "window Norvale Kestrix Replace File\n"  # the script ends here: the robot ends the program
        code, output = kxwine.run_robot(steps, folder)
        self.assertEqual(code, 1, output)
        self.assertIn("the script ended while the program still runs", output)
        found = kxwine.log_events(log)
        self.assertEqual(found[-2], logged_file(before))
        self.assertTrue(found[-1].startswith("replace question: %s 3 bytes " % changed), found[-1])

    def test_a_log_that_cannot_be_opened(self):
        # Nothing is written: in a silent run no window either, elsewhere the box first.
        missing = "K:\\scratch\\missing-folder\\setup.log"
        text = "Cannot create log file %s, Win32 error code: 00000003" % missing
        cases = [
            (silent("/log=" + missing) + "windowless 1\n"),
            ("start %s\n" % kxwine.command(kxwine.SETUP, "/log=" + missing) + kxextract.alert(text) + "exit 1\n"),
            ("start %s\n" % kxwine.command(kxwine.SETUP, "/quick", "/log=" + missing)
             + kxextract.alert(text, ok=False) + "exit 1\n"),
        ]
        for code, output, folder in self.run_all(cases):
            self.assertEqual(code, 0, output)
            self.assertEqual(os.listdir(folder), [])

    def test_interactive_refusals_keep_their_box(self):
        # The interactive run takes /log= alone; anything else is refused as before, and the log
        # says which parameter.
        cases = [("/log=%s /quick", "unknown parameter: /quick"), ("/log=%s /log=b", "repeated parameter: /log=b")]
        runs = [Run(self) for _ in cases]
        scripts = ["start %s\n" % kxwine.command(kxwine.SETUP, line % run.L)
                   + kxextract.alert("Invalid command line parameter") + "exit 1\n" for run, (line, _) in zip(runs, cases)]
        run_in(self, [(script, run.root) for script, run in zip(scripts, runs)])
        for run, (_, refusal) in zip(runs, cases):
            self.assertEqual(run.events()[-4:], ["command line refused: " + refusal,
                                                 "message shown: Invalid command line parameter", "answered OK",
                                                 "exit code 1"])


if __name__ == "__main__":
    import unittest
    unittest.main()
