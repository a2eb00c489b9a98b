"""Faults while setup.exe /quick writes its entries: each is reported with its message and error
code; after OK the run goes on with the next entry (exit 0), after Cancel it ends (exit 1). No file
that was there before changes unless the user chose to replace it."""
import contextlib
import os

import kxextract
import kxwine
from kxextract import damaged_payload
from kxextract import RELEASE_STAMP, alert

CONTENT = dict(kxextract.entries())
PATHS = [path for path, _ in kxextract.entries()]


def top_folders():
    """{top folder: its entries in directory order}."""
    folders = {}
    for path in PATHS:
        if "\\" in path:
            folders.setdefault(path.split("\\")[0], []).append(path)
    return folders


def write(root, path, data, mtime=None):
    local = kxextract.local_path(root, path)
    os.makedirs(os.path.dirname(local), exist_ok=True)
    with open(local, "wb") as f:
        f.write(data)
    if mtime is not None:
        os.utime(local, (mtime, mtime))
    return local


OLD_TIME = 1308126909


class FaultTest(kxwine.ScenarioTest):
    def run_quick(self, root, steps, exit_code, setup=None, user=None, tz="UTC"):
        script = kxextract.start(setup) + steps + "exit %d\n" % exit_code
        code, output = kxwine.run_robot(script, root, env=kxextract.wine_env(tz, user),
                                        launch=user.robot() if user else None)
        self.assertEqual(code, 0, "robot failed:\n--- script\n%s--- robot\n%s" % (script, output))

    def assert_written(self, root, paths):
        for path in paths:
            local = kxextract.local_path(root, path)
            with open(local, "rb") as f:
                self.assertEqual(f.read(), CONTENT[path], path)

    def assert_absent(self, root, paths):
        for path in paths:
            self.assertFalse(os.path.lexists(kxextract.local_path(root, path)), path + " should not exist")

    def assert_unchanged(self, local, data, mtime):
        with open(local, "rb") as f:
            self.assertEqual((f.read(), os.stat(local).st_mtime), (data, mtime), local)


class InTheWay(FaultTest):
    """Something stands where an entry must go. The files of the table are ordered so that the
    changed file (answered with "Yes to All" where a case wants ReplaceAll) comes before the
    obstacle."""

    def test_obstacles(self):
        changed, victim = PATHS[0], PATHS[-1]
        folder, under = min(top_folders().items(), key=lambda item: (len(item[1]), item[0]))
        # (case, obstacle, "Yes to All" first?, the messages (OK each), entries skipped)
        cases = [
            # CREATE_NEW on a folder fails with 80 (file exists), so the file is compared first,
            # and opening the folder for reading fails with 5.
            ("folder where a file goes", "folder", False,
             ["Error reading existing file %s, Win32 error code: 00000005" % victim], [victim]),
            # With ReplaceAll the create itself (CREATE_ALWAYS) is refused with 5.
            ("folder where a file goes, after Yes to All", "folder", True,
             ["Access denied writing file %s, skipping" % victim], [victim]),
            # Held open with share mode 0: the comparison's open meets the sharing violation (32).
            ("file held open", "held", False,
             ["Error reading existing file %s, Win32 error code: 00000020" % victim], [victim]),
            ("file held open, after Yes to All", "held", True,
             ["Cannot create file %s, Win32 error code: 00000020" % victim], [victim]),
            # A file where a folder must be: the create fails with 3, making the folder with 183
            # (already exists), and the message names each entry's file path.
            ("file where a folder goes", "file", False,
             ["Unable to create directory %s, Win32 error code: 000000B7" % p for p in under], under),
        ]
        for case, obstacle, replace_all, messages, skipped in cases:
            for ok in (True, False):
                with self.subTest(case, answer="OK" if ok else "Cancel"):
                    self.check_obstacle(obstacle, replace_all, messages, skipped, ok, changed, victim, folder)

    def check_obstacle(self, obstacle, replace_all, messages, skipped, ok, changed, victim, folder):
        root = self.fresh_dir()
        steps = ""
        if replace_all:
            write(root, changed, CONTENT[changed] + b"+", OLD_TIME)
            steps += kxextract.confirm("press 103")
        with contextlib.ExitStack() as stack:
            if obstacle == "folder":
                os.makedirs(kxextract.local_path(root, victim))
            elif obstacle == "held":
                local = write(root, victim, CONTENT[victim], OLD_TIME)
                stack.enter_context(kxextract.held_open(kxwine.winpath(local), cwd=root))
            else:
                write(root, folder, b"not a folder\r\n", OLD_TIME)
            if ok:
                steps += "".join(alert(m) for m in messages)
            else:
                steps += alert(messages[0], ok=False)
            self.run_quick(root, steps, 0 if ok else 1)

        # The obstacle is as it was.
        if obstacle == "folder":
            self.assertEqual(os.listdir(kxextract.local_path(root, victim)), [])
        elif obstacle == "held":
            self.assert_unchanged(kxextract.local_path(root, victim), CONTENT[victim], OLD_TIME)
        else:
            self.assert_unchanged(os.path.join(root, folder), b"not a folder\r\n", OLD_TIME)
        first = PATHS.index(skipped[0])
        if ok:
            # The run went on: every other entry is there.
            self.assert_written(root, [p for p in PATHS if p not in skipped])
        else:
            # Cancel ended it at once: nothing after the first fault was written.
            self.assert_written(root, [p for p in PATHS[:first] if p not in skipped])
            self.assert_absent(root, PATHS[first + 1:])


class ReadOnlyFile(FaultTest):
    """A read-only file is compared and asked about first; the retry that would replace it is
    refused. Run as an unprivileged Linux user: as root, Wine lets the write through."""

    def setUp(self):
        self.user = kxextract.unprivileged_user(self)
        self.user.program(kxwine.SETUP)
        self.addCleanup(self.user.stop_wine)
        self.user.start_wine()

    def test_replace_refused(self):
        path = PATHS[len(PATHS) // 2]
        for ok in (True, False):
            with self.subTest(answer="OK" if ok else "Cancel"):
                root = self.user.fresh_dir()
                old = CONTENT[path] + b"+"
                local = write(root, path, old, OLD_TIME)
                os.chmod(local, 0o444)
                self.user.give(root)
                steps = kxextract.confirm("press 102")
                steps += alert("Access denied writing file %s, skipping" % path, ok)
                self.run_quick(root, steps, 0 if ok else 1, user=self.user)
                self.assert_unchanged(local, old, OLD_TIME)
                later = PATHS[PATHS.index(path) + 1:]
                if ok:
                    self.assert_written(root, [p for p in PATHS if p != path])
                else:
                    self.assert_absent(root, later)


class FullDisk(FaultTest):
    """A small tmpfs as the installation folder (reached through Wine's drive Z:), filled up so
    that exactly enough pages are left for the entries before the first one of more than a page,
    and one page more: that entry's one write is short, and the next non-empty one finds the
    disk full."""

    PAGE = kxwine.PAGE

    @classmethod
    def plan(cls):
        """(free pages, [(entry, error code, bytes that reach the disk)] of the first two faults)."""
        pages = [kxwine.pages(CONTENT[path]) for path in PATHS]
        big = next(i for i, n in enumerate(pages) if n > 1)
        free = sum(pages[:big]) + 1
        second = next(p for p in PATHS[big + 1:] if CONTENT[p])
        return free, [(PATHS[big], "00000000", cls.PAGE), (second, "00000070", 0)]

    def setUp(self):
        self.free, self.faults = self.plan()
        self.root = self.fresh_dir()
        self.small_disk(self.root, self.free)

    def test_write_fails(self):
        (first, first_code, first_size), (second, second_code, _) = self.faults
        steps = alert("Unable to write file %s, Win32 error code: %s" % (first, first_code))
        steps += alert("Unable to write file %s, Win32 error code: %s" % (second, second_code), ok=False)
        self.run_quick(self.root, steps, 1)
        # Everything before the first fault is there. After OK that file kept what fit, got its
        # time stamps and was closed; the run went on to the next entries, and the one that found
        # the disk full was left created and empty by the Cancel.
        self.assert_written(self.root, PATHS[:PATHS.index(first)])
        local = kxextract.local_path(self.root, first)
        with open(local, "rb") as f:
            self.assertEqual(f.read(), CONTENT[first][:first_size])
        self.assertEqual(os.stat(local).st_mtime, kxextract.local_epoch(RELEASE_STAMP, "UTC"))
        self.assertEqual(os.path.getsize(kxextract.local_path(self.root, second)), 0)
        self.assert_absent(self.root, PATHS[PATHS.index(second) + 1:])


class DamagedPayload(FaultTest):
    """Installers whose payload is damaged: a wrong stored CRC, an entry whose data lies outside
    the image, an unknown method and an image that ends inside the directory."""

    def test_crc_mismatch(self):
        # setup_badcrc.exe stores a wrong CRC for an entry whose data is right: the check comes
        # before its file is created, or an older one truncated, and before the replace question;
        # after OK the data is written all the same, after Cancel the run ends with no file
        # made for it and an older one as it was.
        path = kxextract.BADCRC_ENTRY
        message = "CRC check failed for file %s" % path
        changed = PATHS[0]  # answered with "Yes to All" before the damaged entry comes
        self.assertLess(PATHS.index(changed), PATHS.index(path))
        older = b"the user's own kestrix.h\r\n"
        # (case, an older file of the entry?, "Yes to All" first?, the question's answer after OK)
        cases = [
            ("no file there", False, False, None),
            ("an older file, answered Yes", True, False, "press 102"),
            ("an older file, after Yes to All", True, True, None),
        ]
        for case, has_older, replace_all, answer in cases:
            for ok in (True, False):
                with self.subTest(case, answer="OK" if ok else "Cancel"):
                    root = self.fresh_dir()
                    local = kxextract.local_path(root, path)
                    steps = ""
                    if replace_all:
                        write(root, changed, b"changed\r\n", OLD_TIME)
                        steps += kxextract.confirm("press 103")
                    if has_older:
                        write(root, path, older, OLD_TIME)
                    steps += alert(message, ok)
                    if ok and answer:
                        steps += kxextract.confirm(answer)
                    self.run_quick(root, steps, 0 if ok else 1, setup=kxextract.BADCRC_SETUP)
                    if ok:
                        self.assert_written(root, PATHS)
                        self.assertEqual(os.stat(local).st_mtime, kxextract.local_epoch(RELEASE_STAMP, "UTC"))
                    else:
                        if has_older:
                            self.assert_unchanged(local, older, OLD_TIME)
                        else:
                            self.assertFalse(os.path.lexists(local), path)
                        self.assert_absent(root, PATHS[PATHS.index(path) + 1:])

    def test_data_outside_the_image(self):
        # The payload check names the file once, before anything is written. After OK the sound
        # entries are written and the damaged one is skipped without a second message, an
        # existing file of its name untouched; Cancel ends the run with nothing written.
        message = "Damaged installer: the data of file Outside.txt lies outside its archive image"
        inside = ["Inside%02d.txt" % n for n in range(1, len(PATHS))]
        for existing in (None, b"there before\r\n"):
            for ok in (True, False):
                with self.subTest(existing=existing is not None, answer="OK" if ok else "Cancel"):
                    root = self.fresh_dir()
                    outside = os.path.join(root, "Outside.txt")
                    if existing is not None:
                        write(root, "Outside.txt", existing, OLD_TIME)
                    self.run_quick(root, alert(message, ok), 0 if ok else 1, setup=kxextract.OUTSIDE_SETUP)
                    if existing is None:
                        self.assertFalse(os.path.lexists(outside))
                    else:
                        self.assert_unchanged(outside, existing, OLD_TIME)
                    written = inside if ok else []
                    self.assertEqual(sorted(set(os.listdir(root)) - {"Outside.txt"}), written)
                    for name in written:
                        with open(os.path.join(root, name), "rb") as f:
                            self.assertEqual(f.read(), damaged_payload.BLOCK, name)

    def test_unknown_method_and_cut_directory(self):
        # Reported once before the first entry: Cancel ends the run with nothing written; OK goes
        # on with what the image holds (nothing for an unknown method, the entries before the cut).
        count = len(PATHS)
        cut_size = len(damaged_payload.image("cut", count))
        cases = [
            # (installer, message, files after OK)
            (kxextract.METHOD_SETUP, "Damaged installer: its payload has the unknown method 2, so it holds no files", []),
            (kxextract.CUT_SETUP,
             "Damaged installer: its archive image (%d bytes) ends inside entry %d of %d of the file directory"
             % (cut_size, count // 2 + 1, count),
             ["Sound%02d.txt" % n for n in range(1, count // 2 + 1)]),
        ]
        for setup, message, written in cases:
            for ok in (True, False):
                with self.subTest(os.path.basename(setup), answer="OK" if ok else "Cancel"):
                    root = self.fresh_dir()
                    self.run_quick(root, alert(message, ok), 0 if ok else 1, setup=setup)
                    self.assertEqual(sorted(os.listdir(root)), written if ok else [])
                    for name in written if ok else []:
                        with open(os.path.join(root, name), "rb") as f:
                            self.assertEqual(f.read(), damaged_payload.BLOCK, name)


if __name__ == "__main__":
    import unittest
    unittest.main()
