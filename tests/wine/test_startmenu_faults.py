"""Faults while the installer writes its own files (the uninstall page, the Internet shortcut, the
batch files): each file is left whole or not at all, never cut or empty; each failure is reported
with the file's name and the Windows error code; OK goes on, Cancel ends the run with exit code 1.
A rerun once the fault is gone writes every file whole, byte for byte as a run without the fault."""
import os

import kxstartmenu as sm
import kxwine
from kxstartmenu import alert, install_script, probe
from kxwizard import run_in
from test_install import NOT_FOUND

CMD = "C:\\windows\\system32\\cmd.exe"
DISK_FULL = "00000070"
SHORT = "C:\\K"  # ShortInstallDir of the probe runs
BATCHES = {name: sm.batch_text(SHORT) for _, name, _ in sm.SETS.values()}


def write_error(name, code):
    return "Unable to write file %s, Win32 error code: %s" % (name, code)


def create_error(name, code):
    return "Cannot create file %s, Win32 error code: %s" % (name, code)


def letters(count):
    """What the probe's write operation writes: a to z over and over."""
    return (bytes(range(ord("a"), ord("z") + 1)) * (count // 26 + 1))[:count]


class Run:
    """A run folder with the installation folder (on a tmpfs of its own, mounted by the test,
    when disk) and the Start-menu folder, whose parent is there."""

    def __init__(self, test, disk=True):
        self.root = test.fresh_dir()
        self.disk = test.fresh_dir("disk") if disk else None
        self.install = os.path.join(self.disk or self.root, "Kit" if disk else "Inst")
        self.menu = os.path.join(self.root, "Menu", "Norvale Kestrix")
        if not disk:
            os.makedirs(self.install)
        os.makedirs(os.path.dirname(self.menu))
        self.I, self.M = kxwine.winpath(self.install), kxwine.winpath(self.menu)

    def probe(self, *operations):
        return probe("InstallDir=" + self.I, "MenuDir=" + self.M, "ShortInstallDir=" + SHORT, *operations)

    def example_links(self):
        links = sm.ide_links(self.I)
        for key in sm.SETS:
            links.update(sm.command_links(key, self.I, CMD))
        return links


class FullDisk(kxwine.ScenarioTest):
    def test_installation_with_room_for_the_archive_files_only(self):
        # The installation folder on a tmpfs with room for the archive's files and not a page
        # more, the Start-menu folder elsewhere: the page and the three batch files are reported
        # and not left at all, so Uninstall.lnk is not made. After room is made, a second
        # installation writes them whole and, as no batch file is there, warns again about each
        # tool chain.
        archive = sm.content_files()
        free = sum(kxwine.pages(data) for data in archive.values())
        runs = []
        for ok in (True, False):
            run = Run(self)
            run.filler = self.small_disk(run.disk, free)
            if ok:
                during = alert(write_error("Uninstall.html", DISK_FULL))
                during += "".join(alert(write_error(run.I + "\\" + batch, DISK_FULL))
                                  for _, batch, _ in sm.SETS.values())
                run.script = install_script(run.I, run.M, during=during)
            else:
                cancel = alert(write_error("Uninstall.html", DISK_FULL), ok=False)
                run.script = install_script(run.I, run.M, during=cancel, done=False) + "exit 1\n"
            runs.append(run)
        run_in(self, [(run.script, run.root) for run in runs])

        for ok, run in zip((True, False), runs):
            with self.subTest(answer="OK" if ok else "Cancel"):
                self.assertEqual(kxwine.tree(run.install), archive)
                if ok:
                    self.assertEqual(sm.read_links(run.menu), run.example_links())
                    self.assertEqual(set(kxwine.tree(run.menu)), set(run.example_links()))
                else:
                    self.assertFalse(os.path.exists(run.menu))

        run = runs[0]
        os.remove(run.filler)
        self.drive(install_script(run.I, run.M), run.root)
        expected = dict(archive, **{"Uninstall.html": sm.uninstall_page(run.M, run.I)})
        for key, (_, batch, _) in sm.SETS.items():
            expected[batch] = sm.batch_text(run.I, NOT_FOUND[key])
        self.assertEqual(kxwine.tree(run.install), expected)
        links = dict(run.example_links(), **sm.fixed_links(run.I, []))
        self.assertEqual(sm.read_links(run.menu), links)
        self.assertEqual(set(kxwine.tree(run.menu)), set(links))

    def test_full_start_menu_drive_and_a_short_write(self):
        # The Start-menu folder on a full tmpfs: the Internet shortcut is reported beside the
        # links. Then a file of two pages written whole where three are free, and again where one
        # is left: that write is short, reported as a full disk, and the file stays as it was.
        # Both again after room is made.
        root = self.fresh_dir()
        install = os.path.join(root, "Inst")
        sm.place(install, ["Readme.html"])
        menu_disk, file_disk = self.fresh_dir("menu"), self.fresh_dir("file")
        menu_filler = self.small_disk(menu_disk, 0)
        file_filler = self.small_disk(file_disk, 3)
        menu = os.path.join(menu_disk, "Norvale Kestrix")
        big = os.path.join(file_disk, "Big.txt")
        I, M, B = kxwine.winpath(install), kxwine.winpath(menu), kxwine.winpath(big)
        link_error = "Error creating shortcut %s, return code: -2147024784"  # 0x80070070
        steps = probe("InstallDir=" + I, "MenuDir=" + M, "menu", "write=%s|8000|1" % B, "write=%s|8192|1" % B)
        steps += alert(link_error % "Readme.lnk") + alert(write_error("Norvale Web Site.url", DISK_FULL))
        steps += alert(link_error % "Uninstall.lnk") + alert(write_error(B, DISK_FULL))
        self.drive(steps + "exit 0\n", root)
        self.assertEqual(os.listdir(menu), [])
        self.assertEqual(sorted(os.listdir(file_disk)), ["Big.txt", "filler"])
        self.assertEqual(kxwine.read_bytes(big), letters(8000))

        os.remove(menu_filler)
        os.remove(file_filler)
        self.drive(probe("InstallDir=" + I, "MenuDir=" + M, "menu", "write=%s|8192|1" % B) + "exit 0\n", root)
        links = sm.fixed_links(I, ["Readme.html"])
        self.assertEqual(sm.read_links(menu), links)
        self.assertEqual(sorted(os.listdir(menu)), sorted(list(links) + ["Norvale Web Site.url"]))
        self.assertEqual(kxwine.read_bytes(os.path.join(menu, "Norvale Web Site.url")), sm.url_file())
        self.assertEqual(sorted(os.listdir(file_disk)), ["Big.txt"])
        self.assertEqual(kxwine.read_bytes(big), letters(8192))


PAGE, URL = "Inst/Uninstall.html", "Menu/Norvale Kestrix/Norvale Web Site.url"
PAGE_TEMPORARY, URL_TEMPORARY = "Inst/Uninstall.$$$", "Menu/Norvale Kestrix/Norvale Web Site.$$$"


class InTheWay(kxwine.ScenarioTest):
    # Each case: what is there first ({path under the run folder: bytes, or None: a folder}), the
    # messages (each answered OK; %s stands for the installation folder), the folders that stay
    # (empty) and the files not made. Every other file is then as a run without the obstacle
    # writes it.
    CASES = [
        # Row 10 finds the folder and makes Uninstall.lnk all the same, as it always did.
        ("Uninstall.html a folder", {PAGE: None}, [create_error("Uninstall.html", "00000005")], [PAGE], [PAGE]),
        ("Internet shortcut a folder", {URL: None}, [create_error("Norvale Web Site.url", "00000005")], [URL], [URL]),
        # A folder under the temporary name: the message names it, as what is in the way.
        ("the page's temporary name a folder", {PAGE_TEMPORARY: None},
         [create_error("Uninstall.$$$", "00000005")], [PAGE_TEMPORARY], [PAGE]),
        ("the Internet shortcut's temporary name a folder", {URL_TEMPORARY: None},
         [create_error("Norvale Web Site.$$$", "00000005")], [URL_TEMPORARY], [URL]),
        ("a batch file's temporary name a folder", {"Inst/VarsVC.$$$": None},
         [create_error("%s\\VarsVC.$$$", "00000005")], ["Inst/VarsVC.$$$"], ["Inst/VarsVC.bat"]),
        # Left by a run that ended halfway: rewritten and moved into place, none left over.
        ("stale temporary files", {PAGE_TEMPORARY: b"<html>\r\n<head><title>Unins", "Inst/VarsVC.$$$": b"CALL \"<Micro",
                                   URL_TEMPORARY: b""}, [], [], []),
        # Older ones of a run before: replaced.
        ("older page and Internet shortcut", {PAGE: b"<html>older</html>\r\n", URL: b"[InternetShortcut]\r\n"},
         [], [], []),
    ]

    def run_cases(self, *options):
        """Runs every case with the probe's options; returns the runs."""
        runs = []
        for case, before, messages, folders, missing in self.CASES:
            run = Run(self, disk=False)
            for path, data in before.items():
                local = os.path.join(run.root, *path.split("/"))
                if data is None:
                    os.makedirs(local)
                else:
                    os.makedirs(os.path.dirname(local), exist_ok=True)
                    with open(local, "wb") as f:
                        f.write(data)
            sm.place(run.install, ["Readme.html"])
            run.moves = os.path.join(run.root, "moves.txt")
            run_options = [option.replace("%moves", kxwine.winpath(run.moves)) for option in options]
            run.script = run.probe(*run_options, "menu", "batch=vc", "batch=bc", "batch=wat")
            run.script += "".join(alert(m.replace("%s", run.I)) for m in messages) + "exit 0\n"
            runs.append(run)
        run_in(self, [(run.script, run.root) for run in runs])

        for (case, before, messages, folders, missing), run in zip(self.CASES, runs):
            with self.subTest(case):
                files = {PAGE: sm.uninstall_page(run.M, run.I), "Inst/Readme.html": b"x", URL: sm.url_file()}
                files.update({"Inst/" + name: data for name, data in BATCHES.items()})
                for name in missing:
                    del files[name]
                for folder in folders:
                    self.assertEqual(os.listdir(os.path.join(run.root, *folder.split("/"))), [], folder)
                links = sm.fixed_links(run.I, ["Readme.html"])
                if PAGE in missing and PAGE not in folders:  # no condition file: no link
                    del links["Uninstall.lnk"]
                self.assertEqual(sm.read_links(run.menu), links)
                got = kxwine.tree(run.root)
                self.assertEqual({path: got[path] for path in got if not path.endswith(".lnk") and path != "moves.txt"},
                                 files)
        return runs

    def test_obstacles_and_stale_temporary_files(self):
        self.run_cases()

    def test_where_move_file_ex_is_not_implemented(self):
        # MoveFileExA fails with ERROR_CALL_NOT_IMPLEMENTED, as on Windows 95, 98 and Me: the page
        # and the Internet shortcut are tried with it (the probe's log), then the older file is
        # deleted and the new one moved. Every case ends as where MoveFileExA works, a folder in
        # the way with its same error; the batch files, which replace nothing, never try it.
        runs = self.run_cases("nomoveex=%moves")
        for (case, before, messages, folders, missing), run in zip(self.CASES, runs):
            with self.subTest(case):
                moves = b"".join(b"%s>%s\r\n" % (temporary.rsplit("/", 1)[1].encode(), final.rsplit("/", 1)[1].encode())
                                 for temporary, final in ((PAGE_TEMPORARY, PAGE), (URL_TEMPORARY, URL))
                                 if temporary not in folders)
                self.assertEqual(kxwine.read_bytes(run.moves), moves)

    def test_cancel_ends_the_run(self):
        # Cancel at the page's message: nothing after it is made.
        run = Run(self, disk=False)
        os.makedirs(os.path.join(run.install, "Uninstall.html"))
        self.drive(run.probe("menu", "batch=vc") + alert(create_error("Uninstall.html", "00000005"), ok=False) +
                   "exit 1\n", run.root)
        self.assertEqual(os.listdir(run.install), ["Uninstall.html"])
        self.assertEqual(os.listdir(os.path.join(run.install, "Uninstall.html")), [])
        self.assertFalse(os.path.exists(run.menu))


if __name__ == "__main__":
    import unittest
    unittest.main()
