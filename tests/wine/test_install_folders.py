"""Installations into folders at the length limit (whole interactive ones, and a /quick run): a
folder whose full path has 259 characters or more is neither created nor entered (error 206,
000000CE where a message has room for it), the step fails as for any folder that cannot be
entered, and the run goes on as that step says; 258 characters still work. Every length is
counted from the scenario folder's own Windows path, so the cases do not depend on where the
checkout lies."""
import os

import kxextract
import kxstartmenu as sm
import kxwine
import kxwizard as wz
from kxstartmenu import alert, install_script

TOO_LONG_CODE = "000000CE"  # ERROR_FILENAME_EXCED_RANGE
LIMIT = 259  # a folder whose full path has this many characters or more is neither made nor entered
LONGEST_MESSAGE = 256
NOT_FOUND = {  # the tool line of each batch file when detection found nothing
    "bc": "SET PATH=<Borland C/C++ BIN Directory>;%PATH%",
    "wat": 'CALL "<Watcom C/C++ Directory>\\ENV.BAT"',
}


def shown(text):
    """What the installer's warning box says for a message text: longer ones give way."""
    return text if len(text) <= LONGEST_MESSAGE else "Internal: Error message too long"


def padded(parent, length):
    """A Linux path below the existing folder parent whose Windows form has exactly length
    characters; the folders above its last component are made, the last one is not."""
    need = length - len(kxwine.winpath(parent))
    assert need >= 2, "the scenario folder is too long for a path of %d characters" % length
    path = parent
    while need > 0:
        name = min(need - 1, 200)
        if need - 1 - name == 1:  # a leftover of one character makes no component
            name -= 1
        path = os.path.join(path, chr(ord("a") + len(path) % 26) * name)
        need -= 1 + name
    os.makedirs(os.path.dirname(path), exist_ok=True)
    assert len(kxwine.winpath(path)) == length
    return path


class Place:
    """A scenario folder with the installation directory and the Start-menu folder below it, either
    of ordinary length or padded to an exact length of its Windows path."""

    def __init__(self, test, install_length=None, menu_length=None):
        self.root = test.fresh_dir()
        self.install = padded(self.root, install_length) if install_length else os.path.join(self.root, "Kit")
        menus = os.path.join(self.root, "Programs")
        os.makedirs(menus)
        self.menu = padded(menus, menu_length) if menu_length else os.path.join(menus, "Norvale Kestrix")
        self.I = kxwine.winpath(self.install)
        self.M = kxwine.winpath(self.menu)


def links_of(key, place):
    """The command-prompt links of one tool chain in their sub-folder."""
    return sm.command_links(key, place.I, "C:\\windows\\system32\\cmd.exe")


def refused(base, paths):
    """The archive paths (with backslashes, in the order given) whose folder below the Windows
    path base comes to LIMIT characters or more: the folders above it are shorter, so this is
    the first folder of the chain that is refused."""
    return [path for path in paths if "\\" in path and len(base) + 1 + path.rindex("\\") >= LIMIT]


def folders(root):
    """Every folder below root, as a relative path with "/"."""
    return {os.path.relpath(os.path.join(top, name), root).replace(os.sep, "/")
            for top, names, _ in os.walk(root) for name in names}


def folders_of(paths):
    """The folders that files at these relative paths (with "/") stand in, and those above them."""
    return {"/".join(path.split("/")[:n]) for path in paths for n in range(1, path.count("/") + 1)}


def folder_message(path):
    return shown("Error creating directory %s, Win32 error code: %s" % (path, TOO_LONG_CODE))


class LongFolders(kxwine.ScenarioTest):
    def assert_tree(self, folder, links, files=None):
        """The folder holds exactly these links (read back) and, when given, these other files."""
        self.assertEqual(sm.read_links(folder), links)
        self.assertEqual(set(kxwine.tree(folder)), set(links) | set(files or {}))
        for name, data in (files or {}).items():
            self.assertEqual(kxwine.read_bytes(os.path.join(folder, *name.split("/"))), data, name)

    def installed(self, place, chosen, extra=None, skipped=()):
        """The installation directory's files: the chosen sets' archive files but the skipped
        ones (archive paths), the uninstall page and extra."""
        skipped = {path.replace("\\", "/") for path in skipped}
        files = {path: data for path, data in sm.content_files(chosen).items() if path not in skipped}
        files["Uninstall.html"] = sm.uninstall_page(place.M, place.I)
        files.update(extra or {})
        return files

    def run_places(self, cases):
        """Runs [(place, script)] at once; fails with the report of every robot run that failed."""
        return wz.run_in(self, [(script, place.root) for place, script in cases])

    def test_start_menu_folders_at_the_limit(self):
        ide, vc, bc, wat = sm.IDE_FOLDER, sm.SETS["vc"][2], sm.SETS["bc"][2], sm.SETS["wat"][2]
        # (place, chosen sets, the folders of the messages in their order, each answered OK). A
        # set whose sub-folder is refused makes no shortcuts: in the folder that is still current
        # they would replace another set's of the same names.
        menu259, menu258, menu241, menu242, menu227, menu228 = (Place(self, menu_length=n)
                                                                for n in (259, 258, 241, 242, 227, 228))
        cases = [
            # The folder itself is too long: the fixed entries land in the installation
            # directory, which is still current; its sub-folder does not even fit the path buffer.
            (menu259, (305,), [menu259.M, menu259.M + "\\" + bc]),
            # 258 is entered as ever.
            (menu258, (), []),
            # Borland's sub-folder comes to 259 and is refused, Watcom's to 258 and is entered.
            (menu241, (305, 405), [menu241.M + "\\" + bc]),
            # Borland's does not fit the path buffer (260), Watcom's comes to 259.
            (menu242, (305, 405), [menu242.M + "\\" + bc, menu242.M + "\\" + wat]),
            # Only the longest name, Visual C++'s, comes to 259 (260): the IDE's links of the same
            # names in the folder entered before it stay, and Borland's folder is entered.
            (menu227, (105, 205, 305), [menu227.M + "\\" + vc]),
            (menu228, (105, 205, 305), [menu228.M + "\\" + vc]),
        ]
        self.run_places([(place, install_script(place.I, place.M, chosen=chosen,
                                                during="".join(alert(folder_message(f)) for f in folders)))
                         for place, chosen, folders in cases])

        self.assertFalse(os.path.exists(menu259.menu))
        self.assert_tree(menu259.install, sm.fixed_links(menu259.I, []),
                         self.installed(menu259, (305,), {"VarsBC.bat": sm.batch_text(menu259.I, NOT_FOUND["bc"])}))
        self.assert_tree(menu258.menu, sm.fixed_links(menu258.I, []))
        self.assert_tree(menu258.install, {}, self.installed(menu258, ()))
        self.assert_tree(menu241.menu, dict(sm.fixed_links(menu241.I, []), **links_of("wat", menu241)))
        self.assert_tree(menu242.menu, sm.fixed_links(menu242.I, []))
        for place in (menu227, menu228):
            self.assert_tree(place.menu, dict(sm.fixed_links(place.I, []), **sm.ide_links(place.I),
                                              **links_of("bc", place)))
            self.assertEqual(sorted(os.listdir(place.menu)), sorted(["Uninstall.lnk", ide, bc]))

    def test_installation_folders_at_the_limit(self):
        # 259: not made, not entered; its message, then the run ends with exit code 1.
        install259 = Place(self, install_length=259)
        message = shown("Error creating installation directory %s, Win32 error code: %s" % (install259.I, TOO_LONG_CODE))
        script259 = install_script(install259.I, install259.M, chosen=(), during=alert(message), done=False) + "exit 1\n"
        # 254: a top folder's path comes to 255 plus its name's length, so with today's content/
        # Bin and Lib come to 258 and are made, Docs (259) and Include (262) are refused; each
        # file of a refused folder is reported and skipped, and the run goes on to its end.
        install254 = Place(self, install_length=254)
        written = {path.replace("/", "\\") for path in sm.content_files(())}
        skipped = refused(install254.I, [path for path, _ in kxextract.entries() if path in written])
        self.assertTrue(skipped and len(skipped) < len(written), "some files' folders made, others refused")
        during = "".join(alert("Unable to create directory %s, Win32 error code: %s" % (path, TOO_LONG_CODE))
                         for path in skipped)
        script254 = install_script(install254.I, install254.M, chosen=(), during=during)
        self.run_places([(install259, script259), (install254, script254)])

        self.assertFalse(os.path.exists(install259.install))
        self.assertEqual(os.listdir(os.path.dirname(install259.menu)), [])
        self.assert_tree(install254.install, {}, self.installed(install254, (), skipped=skipped))
        # The condition files are looked up by their full path, which does not fit 259 characters
        # here: not even Uninstall.lnk is made.
        self.assert_tree(install254.menu, {})

    def test_batch_file_path_too_long(self):
        # 251 with the Visual C++ set: with today's content/ Demomsvc (260) and Include (259) are
        # refused, each file reported. VarsVC.bat (262) does not fit a path: reported (here the
        # message is too long to be shown itself) and not written; each command-prompt link's
        # arguments name it and do not fit either, so the set's folder stays empty.
        place = Place(self, install_length=251)
        written = {path.replace("/", "\\") for path in sm.content_files((205,))}
        skipped = refused(place.I, [path for path, _ in kxextract.entries() if path in written])
        self.assertTrue(skipped, "no folder comes to the limit")
        during = "".join(alert("Unable to create directory %s, Win32 error code: %s" % (path, TOO_LONG_CODE))
                         for path in skipped)
        during += alert(shown("Cannot create file %s\\VarsVC.bat, Win32 error code: %s" % (place.I, TOO_LONG_CODE)))
        during += "".join(alert("Error creating shortcut %s.lnk, return code: %d" % (name, sm.TOO_LONG))
                          for name in sm.EXAMPLES)
        self.run_places([(place, install_script(place.I, place.M, chosen=(205,), during=during))])

        self.assert_tree(place.install, {}, self.installed(place, (205,), skipped=skipped))
        self.assertEqual(os.listdir(place.menu), [sm.SETS["vc"][2]])
        self.assert_tree(place.menu, {})

    def test_quick_run_below_a_folder_at_the_limit(self):
        # In a folder of 242 characters Demomsdev comes to 252 and is made for its sub-folders,
        # which come to 259 and are refused (Demomsvc's come to 258 and are made). Each of their
        # files is reported with 206, and the refused folder ends the chain: Demomsdev is not
        # made for them either.
        here = padded(self.fresh_dir(), 242)
        os.makedirs(here)
        skipped = refused(kxwine.winpath(here), [path for path, _ in kxextract.entries()])
        self.assertTrue(skipped, "no folder comes to the limit")
        during = "".join(kxextract.alert("Unable to create directory %s, Win32 error code: %s" % (path, TOO_LONG_CODE))
                         for path in skipped)
        code, log = kxwine.run_robot(kxextract.start() + during + "exit 0\n", here)
        self.assertEqual(code, 0, log)
        skipped = {path.replace("\\", "/") for path in skipped}
        expected = {path: data for path, data in kxwine.tree(kxwine.CONTENT).items() if path not in skipped}
        self.assertEqual(kxwine.tree(here), expected)
        self.assertEqual(folders(here), folders_of(expected), "the folders made")
