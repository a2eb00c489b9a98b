"""The uninstall program under Wine: a whole installation by the robot, then Uninstall.exe by its
question (No, Yes) and with /quick; afterwards the prefix's files, the Programs folder and the
temporary folder are as they were before the installation and the registry holds nothing of ours.
Then the user's files (a folder that held them, a changed and an added file, their own batch file,
a shortcut of their own), two installations into the same folders, a file held open, records that
cannot be trusted, the legacy shell's .pif links, a temporary folder on another drive, a start by
the short path, and any other parameter."""
import os
import shutil
import time
import zlib

import kxextract
import kxstartmenu as sm
import kxwine
from kxstartmenu import install_script

CAPTION = "Norvale Kestrix Uninstall"
REMOVED = "Norvale Kestrix has been removed."
ALERT_OK, ALERT_CANCEL = 1, 2
# How long the copy that removes Uninstall.exe may take after the process the caller started has
# ended (the residual window; a few to tens of milliseconds are measured).
LONGEST_RESIDUE = 10.0


def uninstall_script(install, menu, params="", answer=None, during="", done=True, code=0, temp=None):
    """Robot steps that run install\\Uninstall.exe (the record's Start-menu folder menu, its
    temporary folder temp when given): answer "yes" or "no" to the question (None: /quick, no
    question), the steps during the removal, the closing box with its text (done: the exact text;
    True: REMOVED), and the exit code."""
    steps = "timeout 30\n"
    if temp is not None:
        steps += "env TEMP=%s\nenv TMP=%s\n" % (temp, temp)
    steps += 'start "%s\\Uninstall.exe"%s\n' % (install, " " + params if params else "")
    if answer is not None:
        steps += "box %s\nexpect 65535 = Remove Norvale Kestrix from %s and its Start Menu folder %s?\n" % (
            CAPTION, install, menu)
        steps += "press %s\ngone\n" % ("6" if answer == "yes" else "7")
    steps += during
    if done and answer == "yes":
        steps += "box %s\nexpect 65535 = %s\npress 1\n" % (CAPTION, REMOVED if done is True else done)
    return steps + "exit %d\n" % code


def problem(text, ok=True):
    return "box %s\nexpect 65535 = %s\npress %d\ngone\n" % (CAPTION, text, ALERT_OK if ok else ALERT_CANCEL)


def refusal(text):
    return "box %s\nexpect 65535 = %s\npress 1\n" % (CAPTION, text)


def snapshot(*roots):
    """Every file and folder below the roots: {path: bytes, or None for a folder}."""
    found = {}
    for root in roots:
        for folder, dirs, names in os.walk(root):
            for name in dirs:
                found[os.path.join(folder, name)] = None
            for name in names:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    found[path] = kxwine.read_bytes(path)
    return found


def record_lines(install):
    return kxwine.read_text(os.path.join(install, "Uninstall.dat")).split("\r\n")


def sealed(body):
    """A record text with a check line made anew for body (lines ending in CR LF)."""
    return body + "check %08X\r\n" % zlib.crc32(body.encode(kxwine.ENCODING))


class Folders:
    """A run folder with the installation folder, the Start-menu folder and a temporary folder
    of its own inside (on drive K:, as the installation)."""

    def __init__(self, test, install_name="Kit"):
        self.root = test.fresh_dir()
        self.install = os.path.join(self.root, install_name)
        self.programs = os.path.join(self.root, "Programs")
        self.menu = os.path.join(self.programs, "Norvale Kestrix")
        self.temp = os.path.join(self.root, "Temp")
        os.makedirs(self.programs)
        os.makedirs(self.temp)
        self.I = kxwine.winpath(self.install)
        self.M = kxwine.winpath(self.menu)
        self.T = kxwine.winpath(self.temp)


class UninstallScenario(kxwine.ScenarioTest):
    """The steps the uninstallation scenarios share."""

    def install(self, folders, chosen=(105, 205, 305, 405), comspec=None, existing_batches=(), env=None,
                install=None, menu=None):
        self.drive(install_script(install or folders.I, menu or folders.M, chosen=chosen, comspec=comspec,
                                  existing_batches=existing_batches), folders.root, env=env)

    def uninstall(self, folders, answer=None, menu=None, env=None, temp=True, **kw):
        script = uninstall_script(kw.pop("install", folders.I), menu or folders.M, params="" if answer else "/quick",
                                  answer=answer, temp=folders.T if temp is True else temp, **kw)
        return self.drive(script, folders.root, env=env)

    def wait_clean(self, expected, *roots):
        """Waits (bounded) until snapshot(*roots) equals expected, for the copy that removes the
        program's file after the program's end; fails with the difference."""
        deadline = time.monotonic() + LONGEST_RESIDUE
        while snapshot(*roots) != expected and time.monotonic() < deadline:
            time.sleep(0.02)
        now = snapshot(*roots)
        self.assertEqual(sorted(set(now) ^ set(expected)), [], "added or missing")
        self.assertEqual(now, expected)

    def assert_gone(self, folders):
        self.assertFalse(os.path.exists(folders.install), kxwine.tree(folders.install).keys())
        self.assertEqual(os.listdir(folders.programs), [])
        self.wait_clean({}, folders.temp)


class Uninstallation(UninstallScenario):
    def test_question_no_then_yes_then_quick_leave_the_prefix_as_before(self):
        # Default-like folders in a prefix of its own, its own temporary folder and Programs
        # folder: after each uninstallation every file outside the Windows folder is as before.
        prefix = self.private_prefix()
        drive_c = prefix.drive_c
        user_dirs = [os.path.join(drive_c, d) for d in os.listdir(drive_c) if d.lower() != "windows"]
        before = snapshot(*user_dirs)
        install = "C:\\Program Files\\Norvale Kestrix"
        programs = [p for p in before if p.endswith(os.sep + "Programs") and "Start Menu" in p and "AppData" in p]
        self.assertEqual(len(programs), 1, programs)
        menu = "C:" + programs[0][len(drive_c):].replace("/", "\\") + "\\Norvale Kestrix"
        folders = Folders(self)
        for way in ("yes", None):
            self.install(folders, env=prefix.env, install=install, menu=menu)
            installed = snapshot(*user_dirs)
            self.assertIn(os.path.join(drive_c, "Program Files", "Norvale Kestrix", "Uninstall.exe"), installed)
            if way == "yes":
                # No: nothing changes, exit code 1.
                self.uninstall(folders, answer="no", install=install, menu=menu, env=prefix.env, temp=None, code=1)
                self.assertEqual(snapshot(*user_dirs), installed)
            self.uninstall(folders, answer=way, install=install, menu=menu, env=prefix.env, temp=None)
            self.wait_clean(before, *user_dirs)
        # Nothing of ours in the registry: no uninstall entry, no removal at restart.
        query = prefix.wine("reg", "query", "HKLM\\System\\CurrentControlSet\\Control\\Session Manager",
                            "/v", "PendingFileRenameOperations", check=False)
        self.assertNotEqual(query.returncode, 0, query.stdout)
        for key in ("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "HKCU\\Software",
                    "HKLM\\Software"):
            listing = prefix.wine("reg", "query", key, "/s", check=False).stdout
            self.assertNotIn("Kestrix", listing, key)
            self.assertNotIn("Uninstall.exe", listing, key)

    def test_the_users_files_stay_with_their_folders(self):
        # A folder that already held the user's files and their own VarsVC.bat; after the
        # installation an example changed (same size, one byte) and a file added beside it.
        folders = Folders(self)
        sm.place(folders.install, ["Notes.txt", "Mine\\plan.txt"], b"mine")
        sm.place(folders.install, ["VarsVC.bat"], b"REM the user's own\r\n")
        self.install(folders, existing_batches=["VarsVC.bat"])
        api = os.path.join(folders.install, "Docs", "Api.txt")
        changed = bytearray(kxwine.read_bytes(api))
        changed[100] ^= 0x20
        with open(api, "wb") as f:
            f.write(changed)
        sm.place(folders.install, ["Docs\\Added.txt"], b"added")
        text = REMOVED + "\\n5 files that you added or changed were kept in %s." % folders.I
        self.uninstall(folders, answer="yes", done=text)
        self.assertEqual(kxwine.tree(folders.install), {
            "Notes.txt": b"mine", "Mine/plan.txt": b"mine", "VarsVC.bat": b"REM the user's own\r\n",
            "Docs/Api.txt": bytes(changed), "Docs/Added.txt": b"added"})
        folders_left = sorted(os.path.relpath(d, folders.install) for d, _, _ in os.walk(folders.install))
        self.assertEqual(folders_left, [".", "Docs", "Mine"])
        self.assertEqual(os.listdir(folders.programs), [])
        self.wait_clean({}, folders.temp)

    def test_two_installations_with_other_sets_go_in_one_uninstallation(self):
        folders = Folders(self)
        self.install(folders, chosen=(105,))
        first = record_lines(folders.install)
        self.install(folders, chosen=(205, 305))
        second = record_lines(folders.install)
        for line in first[3:-2]:  # the first installation's entries are all still listed
            if "Uninstall.html" not in line and ".lnk" not in line:
                self.assertIn(line, second)
        self.assertTrue(any("Demobc\\Sample\\Sample.c" in line for line in second))
        self.assertTrue(any("Demomsdev\\Sample\\Sample.dsw" in line for line in second))
        self.uninstall(folders)
        self.assert_gone(folders)

    def test_legacy_shell_links_go_too(self):
        folders = Folders(self)
        self.install(folders, chosen=(205, 405), comspec="C:\\DOS\\COMMAND.COM")
        self.assertIn("Visual C++ (Command Line) Demos/Sample.pif", kxwine.tree(folders.menu))
        self.uninstall(folders)
        self.assert_gone(folders)
        # Again, with a shortcut of the user's own in a sub-folder of the Start-menu folder: it
        # stays with its folders, and the closing box names the Start-menu folder.
        self.install(folders, chosen=(205,), comspec="C:\\DOS\\COMMAND.COM")
        sm.place(folders.menu, ["Visual C++ (Command Line) Demos\\Mine.pif"], b"mine")
        text = REMOVED + "\\n1 file that you added or changed was kept in %s." % folders.M
        self.uninstall(folders, answer="yes", done=text)
        self.assertEqual(kxwine.tree(folders.programs), {"Norvale Kestrix/Visual C++ (Command Line) Demos/Mine.pif": b"mine"})
        self.assertFalse(os.path.exists(folders.install))
        self.wait_clean({}, folders.temp)

    def test_a_file_held_open_is_asked_about_and_a_second_run_finishes(self):
        for ok in (True, False):
            with self.subTest(ok=ok):
                folders = Folders(self)
                self.install(folders, chosen=(205,))
                held = os.path.join(folders.install, "Docs", "Api.txt")
                with kxextract.held_open(kxwine.winpath(held)):
                    message = "Unable to remove file %s\\Docs\\Api.txt, Win32 error code: 00000020" % folders.I
                    self.uninstall(folders, during=problem(message, ok), code=2)
                left = kxwine.tree(folders.install)
                self.assertIn("Uninstall.exe", left)
                self.assertIn("Docs/Api.txt", left)
                lines = record_lines(folders.install)
                self.assertIn("folder install .", lines)
                self.assertIn("folder install Docs", lines)
                self.assertTrue(any(line.endswith(" Docs\\Api.txt") for line in lines), lines)
                if ok:  # OK went on: only what the held file keeps is left
                    self.assertEqual(sorted(left), ["Docs/Api.txt", "Uninstall.dat", "Uninstall.exe"])
                    self.assertEqual(os.listdir(folders.programs), [])
                else:  # Cancel stopped: what was not tried yet is listed for the next run
                    self.assertIn("Include/kestrix.h", left)
                    self.assertIn("file install 1853 ", "\n".join(lines))
                self.uninstall(folders)
                self.assert_gone(folders)

    def test_records_that_cannot_be_trusted_remove_nothing(self):
        folders = Folders(self)
        self.install(folders, chosen=(105,))
        sm.place(folders.root, ["Outside.txt"], b"outside")
        record = os.path.join(folders.install, "Uninstall.dat")
        good = kxwine.read_text(record)
        body = good[:good.rindex("check ")]
        path = folders.I + "\\Uninstall.dat"
        outside_line = "file install 7 %08X ..\\Outside.txt\r\n" % zlib.crc32(b"outside")
        damaged = "The uninstall record %s is damaged or incomplete, so nothing was removed." % path
        leaves = ("The uninstall record %s names a path outside the installation folder and the Start Menu folder, "
                  "so nothing was removed." % path)
        changed = bytearray(good.encode(kxwine.ENCODING))
        changed[len(changed) // 2] ^= 0x01
        cases = [
            ("missing", None, "The uninstall record %s cannot be read, so nothing was removed." % path),
            ("cut", good[:len(good) // 2], damaged),
            ("cut before its check line", body, damaged),
            ("a byte changed", bytes(changed).decode(kxwine.ENCODING), damaged),
            ("a file outside, sealed anew", sealed(body + outside_line), leaves),
            ("another drive", sealed(body + "file install 7 00000000 D:\\Outside.txt\r\n"), leaves),
            ("an absolute path elsewhere", sealed(body + "folder menu %s\r\n" % kxwine.winpath(folders.root)), leaves),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                if text is None:
                    os.remove(record)
                else:
                    with open(record, "wb") as f:
                        f.write(text.encode(kxwine.ENCODING))
                mutated = snapshot(folders.root)
                self.uninstall(folders, during=refusal(message), code=1)
                self.assertEqual(snapshot(folders.root), mutated)
                with open(record, "wb") as f:
                    f.write(good.encode(kxwine.ENCODING))
        # The program and its record copied into another folder: not the folder it records.
        copy = os.path.join(folders.root, "Copy")
        os.makedirs(copy)
        for name in ("Uninstall.exe", "Uninstall.dat"):
            shutil.copy(os.path.join(folders.install, name), copy)
        before = snapshot(folders.root)
        message = ("The uninstall record %s\\Uninstall.dat belongs to the installation in %s, not to this folder, so "
                   "nothing was removed." % (kxwine.winpath(copy), folders.I))
        self.uninstall(folders, install=kxwine.winpath(copy), during=refusal(message), code=1)
        self.assertEqual(snapshot(folders.root), before)

    def test_temporary_folder_on_another_drive(self):
        # The program's file cannot be moved there: the copy removes it in place, and then the
        # installation folder, after this process has ended.
        folders = Folders(self)
        self.small_disk(folders.temp, 64)
        filler = os.path.join(folders.temp, "filler")
        self.install(folders, chosen=(205,))
        self.uninstall(folders)
        deadline = time.monotonic() + LONGEST_RESIDUE
        while os.path.exists(folders.install) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertFalse(os.path.exists(folders.install))
        self.assertEqual(os.listdir(folders.programs), [])
        self.wait_clean({filler: kxwine.read_bytes(filler)}, folders.temp)

    def test_any_other_parameter_is_refused_before_the_record_is_read(self):
        # The program alone in a folder: the parameter is judged first, OK and Cancel both exit 1.
        cases = [("-quick", 1), ("quick", 2), ("/quick /quick", 1), ("/silent=1", 1), ('"/quick" x', 1),
                 ("/log=C:\\u.log", 2)]
        folder = self.fresh_dir()
        shutil.copy(sm.UNINSTALLER, folder)
        program = kxwine.winpath(os.path.join(folder, "Uninstall.exe"))
        scripts = ['timeout 30\nstart "%s" %s\n' % (program, params) +
                   problem("Invalid command line parameter", button == ALERT_OK) + "exit 1\n"
                   for params, button in cases]
        for (params, _), (code, log, _) in zip(cases, self.run_all(scripts)):
            self.assertEqual(code, 0, "%s:\n%s" % (params, log))
        self.assertEqual(os.listdir(folder), ["Uninstall.exe"])

    def test_started_by_its_short_name(self):
        # The program's own path in its short (8.3) form: the record's folders are long, and the
        # installation folder still goes once the program has moved away.
        folders = Folders(self, install_name="Kit Dir")
        self.install(folders, chosen=(205,))
        short = sm.short_path(os.path.join(folders.install, "Uninstall.exe"))
        self.assertNotIn(" ", short)
        self.drive('timeout 30\nenv TEMP=%s\nenv TMP=%s\nstart %s /quick\nexit 0\n' % (folders.T, folders.T, short),
                   folders.root)
        self.assert_gone(folders)



class SilentUninstallation(UninstallScenario):
    """Uninstall.exe /silent: the robot watches the process for a window every millisecond from
    its start to its end (the windowless step)."""

    def silent(self, folders, code, *params, install=None):
        program = "%s\\Uninstall.exe" % (install or folders.I)
        log = os.path.join(folders.root, "u.log")
        steps = "timeout 30\nenv TEMP=%s\nenv TMP=%s\n" % (folders.T, folders.T)
        steps += 'start "%s" /silent "/log=%s"%s\nwindowless %d\n' % (
            program, kxwine.winpath(log), "".join(" " + p for p in params), code)
        self.drive(steps, folders.root)
        events = kxwine.log_events(log)
        self.assertEqual(events[-1], "exit code %d" % code, "\n".join(events))
        self.assertFalse([e for e in events if e.startswith("message shown")], "\n".join(events))
        return events

    def test_silent_removes_everything_and_logs_each_removal(self):
        folders = Folders(self)
        self.install(folders, chosen=(105, 205))
        files = [line.split(" ", 4)[4] for line in record_lines(folders.install) if line.startswith("file install ")]
        events = self.silent(folders, 0)
        self.assert_gone(folders)
        self.assertTrue(events[0].startswith("Norvale Kestrix uninstall "), events[0])
        removed = [e for e in events if e.startswith("file removed: %s\\" % folders.I)]
        self.assertEqual(sorted(removed), sorted("file removed: %s\\%s" % (folders.I, f)
                                                 for f in files + ["Uninstall.dat"]))
        self.assertIn("folder removed: %s\\Demomsvc\\Sample" % folders.I, events)
        self.assertIn("folder removed: %s" % folders.M, events)
        self.assertIn("files kept: 0", events)

    def test_silent_with_a_file_held_open_removes_the_rest_and_exits_2(self):
        folders = Folders(self)
        self.install(folders, chosen=(205,))
        held = os.path.join(folders.install, "Docs", "Api.txt")
        with kxextract.held_open(kxwine.winpath(held)):
            events = self.silent(folders, 2)
        self.assertIn("file failed: %s\\Docs\\Api.txt, Win32 error code: 00000020" % folders.I, events)
        self.assertIn("message not shown: Unable to remove file %s\\Docs\\Api.txt, Win32 error code: 00000020"
                      % folders.I, events)
        self.assertEqual(sorted(kxwine.tree(folders.install)), ["Docs/Api.txt", "Uninstall.dat", "Uninstall.exe"])
        self.silent(folders, 0)
        self.assert_gone(folders)

    def test_silent_refusals_remove_nothing_and_show_nothing(self):
        folders = Folders(self)
        self.install(folders, chosen=(105,))
        record = os.path.join(folders.install, "Uninstall.dat")
        good = kxwine.read_bytes(record)
        changed = bytearray(good)
        changed[len(changed) // 2] ^= 0x01
        path = folders.I + "\\Uninstall.dat"
        cases = [
            ("a byte changed", bytes(changed), (),
             "message not shown: The uninstall record %s is damaged or incomplete, so nothing was removed." % path),
            ("an unknown parameter", good, ("/bogus",), "command line refused: /bogus"),
            ("a second log", good, ("/log=C:\\other.log",), "command line refused: /log=C:\\other.log"),
        ]
        for what, text, params, expected in cases:
            with self.subTest(what):
                with open(record, "wb") as f:
                    f.write(text)
                before = snapshot(folders.install, folders.menu)
                events = self.silent(folders, 1, *params)
                self.assertIn(expected, events)
                self.assertEqual(snapshot(folders.install, folders.menu), before)
        # A log that cannot be created: nothing is removed, nothing is shown, exit code 1.
        with open(record, "wb") as f:
            f.write(good)
        before = snapshot(folders.install, folders.menu)
        self.drive('timeout 30\nstart "%s\\Uninstall.exe" /silent "/log=%s\\no such folder\\u.log"\nwindowless 1\n'
                   % (folders.I, folders.T), folders.root)
        self.assertEqual(snapshot(folders.install, folders.menu), before)


if __name__ == "__main__":
    import unittest
    unittest.main()
