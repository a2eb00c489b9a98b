"""The installer answered by the keyboard alone: real key events typed on an X display of the run's
own (kxkeys.py), the robot only watching the windows to know when the next key may go. A whole
installation (welcome by Enter, both folders typed, example sets chosen by Tab and Space, the notes,
Finish, the replace question and the closing message by Enter), checked like the robot-driven
installations; Enter at once in the folder browsers; Enter on the welcome page reached by Back;
Tab and the arrow keys in the replace question."""
import os
import unittest

import kxkeys
import kxstartmenu as sm
import kxwine
import kxwizard as wz
import test_install as ti

REPLACE = "Norvale Kestrix Replace File"
# A file of no example set, already in the installation directory with other bytes: kept by "No".
KEPT = min(sm.content_files(())).replace("/", "\\")
KEPT_BYTES = b"The user's own notes.\r\n"


def page(name, focus):
    """Waits for the page and for the focus the keys will go to."""
    return "page %s\nexpect focus %s\n" % (wz.TITLES[name], focus)


def box(text, prefix=False):
    """A message box of the installer, with the focus on OK, answered by Enter."""
    return "box %s\nexpect 65535 %s %s\nexpect focus 1\nxkeys Return\ngone\n" % (
        sm.ALERT, "~" if prefix else "=", text)


def start():
    return "timeout 30\nstart %s\nwindow %s\n" % (kxwine.command(kxwine.SETUP), wz.TITLES["welcome"])


class Keyboard(kxwine.ScenarioTest):
    def test_installation_by_keys(self):
        folders = ti.Folders(self)
        sm.place(folders.install, [KEPT], KEPT_BYTES)
        script = start()
        # The welcome page has no control of its own to focus: Next has the focus and goes on.
        script += page("welcome", "0x3024") + "expect default 0x3024\nxkeys Return\n"
        # The installation folder's text is selected, so typing replaces it; Tab selects the next.
        script += page("directories", "104") + "xtype %s\nexpect 104 = %s\n" % (folders.I, folders.I)
        script += "xkeys Tab\nexpect focus 106\nxkeys Tab\nexpect focus 105\n"
        script += "xtype %s\nexpect 105 = %s\nxkeys Return\n" % (folders.M, folders.M)
        # Space on the first set, Tab to the next, Space: both chosen, the others left unchosen.
        script += page("examples", "105") + "xkeys space\nexpect 105 checked\n"
        script += "xkeys Tab\nexpect focus 205\nxkeys space\nexpect 205 checked\n"
        script += "expect 305 unchecked\nexpect 405 unchecked\nxkeys Return\n"
        script += box(sm.WARNED[105], prefix=True) + box(sm.WARNED[205], prefix=True)
        script += "window %s\n" % wz.TITLES["ready"] + page("ready", "0x3025")
        script += "expect 101 = %s\nxkeys Return\n" % wz.HEADINGS["ready"]
        # The replace question: Enter answers with the focused button, "No".
        script += "window %s\nexpect 106 ~ %s\nexpect focus 101\nexpect default 101\nxkeys Return\ngone\n" % (
            REPLACE, KEPT)
        script += box(sm.COMPLETE) + "exit 0\n"
        kxkeys.drive_keys(self, script, folders.root)

        links = sm.fixed_links(folders.I, [])
        links.update(sm.ide_links(folders.I))
        links.update(sm.command_links("vc", folders.I, ti.CMD))
        ti.Installation.assert_menu(self, folders, links)
        ti.Installation.assert_install_dir(self, folders, (105, 205), {
            KEPT.replace("\\", "/"): KEPT_BYTES,
            "VarsVC.bat": sm.batch_text(folders.I, ti.NOT_FOUND["vc"]),
        })

    def test_enter_at_once_in_the_folder_browsers(self):
        # Nothing is selected yet when a browser opens, and Enter answers with the Desktop: the
        # Start-menu browser keeps its answer inside its root, the Programs folder; the installation
        # browser has the whole namespace.
        script = start() + page("welcome", "0x3024") + "xkeys Return\n" + page("directories", "104")
        script += "xkeys Tab Tab Tab\nexpect focus 107\nxkeys space\n"
        script += "window Browse for Folder\nexpect focus 1\nxkeys Return\ngone\n"
        script += "window %s\nexpect 105 = %s\nexpect 104 = %s\n" % (
            wz.TITLES["directories"], wz.PROGRAMS + wz.SUFFIX, wz.PROGRAM_FILES + wz.SUFFIX)
        script += "expect focus 107\nxkeys shift+Tab shift+Tab\nexpect focus 106\nxkeys space\n"
        script += "window Browse for Folder\nexpect focus 1\nxkeys Return\ngone\n"
        script += "window %s\nexpect 104 = C:\\users\\%s\\Desktop%s\nexpect 105 = %s\n" % (
            wz.TITLES["directories"], wz.USER, wz.SUFFIX, wz.PROGRAMS + wz.SUFFIX)
        script += "xkeys Escape\nexit 0\n"
        kxkeys.drive_keys(self, script)

    def test_enter_on_the_welcome_page_after_back(self):
        script = start() + page("welcome", "0x3024") + "xkeys Return\n" + page("directories", "104")
        script += "xkeys alt+b\n" + page("welcome", "0x3024") + "expect 101 = %s\n" % wz.HEADINGS["welcome"]
        script += "xkeys Return\n" + page("directories", "104") + "xkeys Escape\nexit 0\n"
        kxkeys.drive_keys(self, script)

    def test_the_replace_question_by_keys(self):
        # Its four texts come first in its template, for a screen reader; the buttons are its only
        # stops and one group: the focus starts on "No", Tab and the arrow keys go round the four
        # buttons in their order, and Enter answers with the focused one.
        root = self.fresh_dir()
        sm.place(root, [KEPT], KEPT_BYTES)
        script = "timeout 30\nstart %s\nwindow %s\nexpect 106 ~ %s\nexpect focus 101\n" % (
            kxwine.command(kxwine.SETUP, "/quick"), REPLACE, KEPT)
        for keys, focus in [("Tab", 102), ("Tab", 103), ("Tab", 104), ("Tab", 101), ("shift+Tab", 104),
                            ("Right", 101), ("Right", 102), ("Down", 103), ("Left", 102), ("Up", 101),
                            ("Left", 104), ("Tab", 101)]:
            script += "xkeys %s\nexpect focus %d\n" % (keys, focus)
        script += "xkeys Return\ngone\nexit 0\n"
        kxkeys.drive_keys(self, script, root)
        self.assertEqual(kxwine.read_bytes(os.path.join(root, *KEPT.split("\\"))), KEPT_BYTES, "kept by No")


if __name__ == "__main__":
    unittest.main()
