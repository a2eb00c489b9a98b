"""The directories page: the default locations (the shell's folders, the Program Files / Programme /
root fallbacks, a missing Programs folder), typed paths kept on Back and on Next (relative ones made
absolute against the start directory), and the folder browsers: a chosen folder gets the product
folder appended, a cancelled browse or a folder without a path changes nothing."""
import os
import shutil
import unittest

import kxwine
import kxwizard as wz
from kxwizard import PROGRAM_FILES, PROGRAMS, SUFFIX, cancel, page, start

TO_DIRECTORIES = start() + page("welcome", buttons=False) + "wizard next\n" + page("directories", buttons=False)


def shows(install, menu):
    return "expect 104 = %s\nexpect 105 = %s\n" % (install, menu)


# Away to the example-projects page and back: what the page stored is shown again.
ROUND_TRIP = ("wizard next\n" + page("examples", buttons=False) + wz.boxes(()) + "wizard back\n" +
              page("directories", buttons=False))


def browse(button, answer):
    """Presses a Browse button, answers the folder browser, and returns to the sheet."""
    return "press %d\nwindow Browse for Folder\n%s\ngone\nwindow %s\n" % (button, answer, wz.TITLES["directories"])


class Directories(kxwine.ScenarioTest):
    def test_typed_paths_are_kept_on_back_and_on_next(self):
        long_text = "C:\\" + "x" * 300
        start = self.fresh_dir()
        steps = (TO_DIRECTORIES + shows(PROGRAM_FILES + SUFFIX, PROGRAMS + SUFFIX) +
                 # Back stores what was typed, as Next does (a relative folder made absolute).
                 wz.directories("D:\\Typed Kit", "Typed Menu") + "wizard back\n" + page("welcome", buttons=False) +
                 "wizard next\n" + page("directories", buttons=False) +
                 shows("D:\\Typed Kit", kxwine.winpath(start) + "\\Typed Menu") +
                 wz.directories("", "E:\\Menu") + ROUND_TRIP + shows("", "E:\\Menu") +
                 # Longer than a field holds: stored cut to its first 259 characters.
                 wz.directories(long_text) + ROUND_TRIP + shows(long_text[:259], "E:\\Menu") + cancel(0))
        self.drive(steps, start)

    def test_relative_folders_are_made_absolute(self):
        # Leaving the page makes a typed relative folder absolute against the start directory, in
        # either field; a fully qualified one is kept byte for byte, however it is written.
        start = self.fresh_dir()
        here = kxwine.winpath(start)
        parent = kxwine.winpath(os.path.dirname(start))
        drive = here[:2]
        overlong = "y" * 250  # the full form is longer than the field: stored cut to 259 characters
        cases = [  # (typed installation folder, typed Start-menu folder, shown on return)
            ("Kestrix", "Kit Menu", here + "\\Kestrix", here + "\\Kit Menu"),
            ("..\\Kit", ".", parent + "\\Kit", here),
            ("\\Kit", "Sub\\Menu", drive + "\\Kit", here + "\\Sub\\Menu"),
            ("C:\\Kit\\..\\Dir\\", "C:\\\\Two", "C:\\Kit\\..\\Dir\\", "C:\\\\Two"),
            ("Z:/Kit", "\\\\server\\share", "Z:/Kit", "\\\\server\\share"),
            (overlong, "", (here + "\\" + overlong)[:259], ""),
        ]
        steps = TO_DIRECTORIES
        for install, menu, shown_install, shown_menu in cases:
            steps += wz.directories(install, menu) + ROUND_TRIP + shows(shown_install, shown_menu)
        self.assertEqual(len((here + "\\" + overlong)[:259]), 259)
        self.drive(steps + cancel(0), start)

    def test_folder_browsers(self):
        chosen, chosen_c = wz.drive_c_folder(self)
        start = self.fresh_dir()
        cases = {
            "cancelled after typing, install": (
                wz.directories("D:\\typed") + browse(106, "press 2") + shows("D:\\typed", PROGRAMS + SUFFIX) +
                ROUND_TRIP + shows("D:\\typed", PROGRAMS + SUFFIX)),
            # Relative: shown as typed until the page is left, then made absolute.
            "cancelled after typing, menu": (
                wz.directories(None, "typed menu") + browse(107, "press 2") +
                shows(PROGRAM_FILES + SUFFIX, "typed menu") + ROUND_TRIP +
                shows(PROGRAM_FILES + SUFFIX, kxwine.winpath(start) + "\\typed menu")),
            "chosen install parent": (
                wz.directories("D:\\typed") + browse(106, "browse %s\npress 1" % chosen_c) +
                shows(chosen_c + SUFFIX, PROGRAMS + SUFFIX) + ROUND_TRIP + shows(chosen_c + SUFFIX, PROGRAMS + SUFFIX)),
            # Picked in the tree by its name: in a prefix a few seconds old, the browser rooted at
            # Programs at times never takes a selection by path.
            "chosen menu parent below Programs": (
                browse(107, "browseitem StartUp\npress 1") +
                shows(PROGRAM_FILES + SUFFIX, PROGRAMS + "\\StartUp" + SUFFIX) + ROUND_TRIP +
                shows(PROGRAM_FILES + SUFFIX, PROGRAMS + "\\StartUp" + SUFFIX)),
            # Confirmed before anything is selected, the browser answers with the Desktop, outside
            # the Start-menu browser's root: the root itself is taken.
            "confirmed at once, menu": (
                browse(107, "press 1") + shows(PROGRAM_FILES + SUFFIX, PROGRAMS + SUFFIX) + ROUND_TRIP +
                shows(PROGRAM_FILES + SUFFIX, PROGRAMS + SUFFIX)),
            # The same from a typed folder outside the root: the root replaces it too.
            "confirmed at once after typing, menu": (
                wz.directories(None, "D:\\typed menu") + browse(107, "press 1") +
                shows(PROGRAM_FILES + SUFFIX, PROGRAMS + SUFFIX) + ROUND_TRIP +
                shows(PROGRAM_FILES + SUFFIX, PROGRAMS + SUFFIX)),
            "a folder without a path": (
                wz.directories("D:\\typed") + browse(106, "browseitem My Computer\npress 1") +
                shows("D:\\typed", PROGRAMS + SUFFIX) + ROUND_TRIP + shows("D:\\typed", PROGRAMS + SUFFIX)),
        }
        wz.run_in(self, [(TO_DIRECTORIES + steps + cancel(0), start) for steps in cases.values()])
        self.assertEqual(os.listdir(chosen), [], "browsing creates nothing")

    def test_default_locations_when_the_shell_lacks_folders(self):
        prefix = self.private_prefix()
        folders = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"
        version = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"
        program_files = os.path.join(prefix.drive_c, "Program Files")
        programme = os.path.join(prefix.drive_c, "Programme")
        _, elsewhere = wz.drive_c_folder(self, prefix.drive_c)

        def defaults(install, menu, extra=""):
            self.drive(TO_DIRECTORIES + shows(install, menu) + extra + cancel(0), env=prefix.env)

        # No Programs folder: the Start-menu browser shows the whole namespace.
        prefix.reg_add(folders, "Programs", "C:\\nowhere")
        defaults(PROGRAM_FILES + SUFFIX, SUFFIX,
                 browse(107, "browse %s\npress 1" % elsewhere) + shows(PROGRAM_FILES + SUFFIX, elsewhere + SUFFIX))
        # Neither folder: no drive to fall back on.
        prefix.reg_add(version, "ProgramFilesDir", "C:\\nowhere")
        defaults(SUFFIX, SUFFIX)
        prefix.reg_delete(folders, "Programs")
        # No Program Files folder: the drive of the Programs folder, with what exists there.
        defaults("C:\\Program Files" + SUFFIX, PROGRAMS + SUFFIX)
        shutil.move(program_files, program_files + ".away")
        os.mkdir(programme)
        defaults("C:\\Programme" + SUFFIX, PROGRAMS + SUFFIX)
        os.rmdir(programme)
        defaults("C:\\" + SUFFIX, PROGRAMS + SUFFIX)


if __name__ == "__main__":
    unittest.main()
