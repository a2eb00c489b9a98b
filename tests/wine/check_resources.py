#!/usr/bin/env python3
"""The installer's resources as built: the templates of the wizard pages (1, 2, 4, 5), the replace
question (6) and the progress window (7) control for control, all language neutral, the payload as
resource type 1000, name 1, language neutral, and the application manifest (type 24, name 1) with
what it asks of Windows and nothing else, beside one version resource.

Reads setup.exe back through windres and through its own resource directory (no Wine needed).
Usage: check_resources.py WINDRES SETUP.EXE"""
import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

WS_POPUP, WS_VISIBLE, WS_CAPTION, WS_SYSMENU = 0x80000000, 0x10000000, 0x00C00000, 0x00080000
WS_CHILD, WS_TABSTOP, WS_GROUP, WS_BORDER = 0x40000000, 0x00010000, 0x00020000, 0x00800000
ES_AUTOHSCROLL, BS_AUTOCHECKBOX, SS_BITMAP = 0x0080, 0x0003, 0x000E
DS_CENTER, DS_MODALFRAME, DS_SETFONT = 0x0800, 0x0080, 0x0040
BS_CENTER, BS_TYPEMASK, BS_DEFPUSHBUTTON, SS_TYPEMASK = 0x0300, 0x000F, 0x0001, 0x001F
DIALOG_STYLE = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT

# id, kind, text, x, y, width, height; in template order (the tab order of the controls with a tab
# stop). The kinds of the wizard pages
# have exact styles (WIZARD_STYLES); "push" and "left" are checked by their type bits.
# A screen reader reads a dialog in template order: the replace question's four texts come before
# its buttons, so the file is named before "No" is read out.
CONFIRM = [
    (105, "left", "Replace file", 12, 10, 210, 14),
    (106, "left", "Old File", 22, 30, 210, 14),
    (107, "left", "with", 12, 50, 210, 15),
    (108, "left", "New File", 22, 70, 210, 14),
    (101, "push", "No", 8, 95, 40, 14),
    (102, "push", "Yes", 72, 95, 40, 14),
    (103, "push", "Yes to All", 132, 95, 40, 14),
    (104, "push", "Abort", 192, 95, 40, 14),
]
CHILD = WS_CHILD | WS_VISIBLE
WIZARD_STYLES = {
    "bitmap": ("STATIC", CHILD | SS_BITMAP),
    "text": ("STATIC", CHILD),
    "group": ("STATIC", CHILD | WS_GROUP),
    "edit": ("EDIT", CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL),
    "browse": ("BUTTON", CHILD | WS_TABSTOP | BS_CENTER),
    "box": ("BUTTON", CHILD | WS_TABSTOP | BS_AUTOCHECKBOX),
}
# The watermark static takes the bitmap's size: the template gives it none.
WATERMARK = (110, "bitmap", "watermrk", 3, 3, 0, 0)
WELCOME = [
    WATERMARK,
    (101, "text", "Welcome to the Norvale Kestrix Installation", 95, 9, 195, 32),
    (102, "group", "This wizard will guide you through the installation of Norvale Kestrix, Norvale's operating "
     "system and development environment for 32-bit x86 embedded systems.", 95, 41, 195, 40),
    (104, "text", "This install program does not add or modify any files in the Windows system directories.",
     95, 81, 195, 32),
]
READY = [
    WATERMARK,
    (101, "text", "Ready to install Norvale Kestrix", 95, 9, 195, 32),
    (102, "text", "To start installing files on your system, click Finish.", 95, 41, 195, 16),
    (104, "text", "To abort the install process without installing any files, click Cancel.", 95, 57, 195, 24),
]
DIRECTORIES = [
    WATERMARK,
    (101, "text", "Please select appropriate installation directories for Norvale Kestrix.", 95, 9, 195, 24),
    (102, "text", "Installation Directory:", 95, 33, 195, 8),
    (104, "edit", "Install Dir", 95, 43, 145, 12),
    (106, "browse", "Browse...", 250, 43, 40, 12),
    (103, "text", "Start Menu Folder:", 95, 65, 195, 8),
    (105, "edit", "Start Menu", 95, 75, 145, 12),
    (107, "browse", "Browse...", 250, 75, 40, 12),
]
EXAMPLES = [
    WATERMARK,
    (101, "text", "Please select the compilers for which you would like to install Norvale Kestrix example "
     "projects. For the Visual Studio IDE integrated projects, only Microsoft Visual C++ 6.0 or higher is "
     "supported.", 95, 9, 195, 48),
    (105, "box", "Microsoft Visual Studio IDE Examples", 110, 57, 180, 8),
    (205, "box", "Microsoft Visual C++ Command Line Examples", 110, 73, 180, 8),
    (305, "box", "Borland C/C++ Examples", 110, 89, 180, 8),
    (405, "box", "Watcom C/C++ Examples", 110, 105, 180, 8),
    (505, "box", "Borland Delphi Examples", 110, 121, 180, 8),
]
PROGRESS = [
    (101, "left", "Installing, please wait...", 12, 20, 200, 14),
    (102, "left", "Progress", 12, 40, 200, 14),
]


# The Windows versions the manifest names, oldest first.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}
RT_VERSION, RT_MANIFEST = 16, 24


def pe_resources(data):
    """{(type, name, language): bytes} of every resource of the PE image data whose type and name
    are numbers (named ones are left out)."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    assert struct.unpack_from("<H", data, pe + 24)[0] == 0x10B, "not PE32"
    rsrc_rva = struct.unpack_from("<I", data, pe + 24 + 96 + 2 * 8)[0]
    table = pe + 24 + optional_size
    layout = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for virtual_size, address, raw_size, raw_offset in layout:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise AssertionError("RVA 0x%x lies in no section" % rva)

    base, found = offset(rsrc_rva), {}

    def walk(directory, path):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                continue
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, path + (name,))
            else:
                rva, size = struct.unpack_from("<II", data, base + target)
                found[path + (name,)] = data[offset(rva):offset(rva) + size]

    walk(0, ())
    return found


def decompile(windres, exe):
    return subprocess.run([windres, "-i", exe, "-O", "rc"], check=True, capture_output=True,
                          text=True, encoding="latin-1").stdout


def dialog(rc, number):
    """(size, style, caption, font, controls) of dialog resource number."""
    m = re.search(r"^%d DIALOG(?:EX)? 0, 0, (\d+), (\d+)\nSTYLE (0x[0-9a-f]+)\nCAPTION \"([^\"\n]*)\"\n"
                  r"FONT (\d+), \"([^\"\n]*)\"\nBEGIN\n(.*?)^END" % number, rc, re.M | re.S)
    assert m, "dialog %d not found" % number
    controls = []
    for line in m.group(7).splitlines():
        c = re.match(r'\s*CONTROL "(.*)", (\d+), "(\w+)", (0x[0-9a-f]+), (\d+), (\d+), (\d+), (\d+)', line)
        t = re.match(r'\s*LTEXT "(.*)", (\d+), (\d+), (\d+), (\d+), (\d+), (0x[0-9a-f]+)', line)
        if c:
            text, ident, cls, style = c.group(1), int(c.group(2)), c.group(3).upper(), int(c.group(4), 16)
            box = tuple(int(v) for v in c.groups()[4:])
        elif t:
            text, ident, cls, style = t.group(1), int(t.group(2)), "STATIC", int(t.group(7), 16)
            box = tuple(int(v) for v in t.groups()[2:6])
        else:
            raise AssertionError("unexpected control line: " + line)
        controls.append((ident, cls, style, text) + box)
    return ((int(m.group(1)), int(m.group(2))), int(m.group(3), 16), m.group(4),
            (int(m.group(5)), m.group(6)), controls)


class Resources(unittest.TestCase):
    rc = ""
    resources = {}

    def check_dialog(self, number, size, caption, expected):
        got_size, style, got_caption, font, controls = dialog(self.rc, number)
        self.assertEqual(got_size, size)
        self.assertEqual(style, DIALOG_STYLE, hex(style))
        self.assertEqual(got_caption, caption)
        self.assertEqual(font, (8, "MS Shell Dlg"))
        self.assertEqual([c[0] for c in controls], [e[0] for e in expected], "control order")
        for (ident, cls, style, text, *box), (_, kind, want_text, *want_box) in zip(controls, expected):
            with self.subTest(dialog=number, control=ident):
                self.assertEqual((text, tuple(box)), (want_text, tuple(want_box)))
                self.assertTrue(style & WS_CHILD and style & WS_VISIBLE)
                if kind in WIZARD_STYLES:
                    self.assertEqual((cls, hex(style)), (WIZARD_STYLES[kind][0], hex(WIZARD_STYLES[kind][1])))
                elif kind == "push":
                    self.assertEqual(cls, "BUTTON")
                    self.assertEqual(style & BS_TYPEMASK, 0, "a plain push button, never the default one")
                    self.assertEqual(style & BS_CENTER, BS_CENTER)
                    self.assertTrue(style & WS_TABSTOP)
                else:
                    self.assertEqual((cls, style & SS_TYPEMASK), ("STATIC", 0), "left-aligned static text")

    def test_replace_question(self):
        self.check_dialog(6, (240, 120), "Norvale Kestrix Replace File", CONFIRM)
        # The buttons are the only tab stops, "No" the first, so the dialog manager gives it the
        # focus; "No" starts the buttons' group and no other control starts one after it, so the
        # arrow keys move among the four buttons.
        controls = dialog(self.rc, 6)[4]
        self.assertEqual([c[0] for c in controls if c[2] & WS_TABSTOP], [101, 102, 103, 104])
        self.assertEqual([c[0] for c in controls[4:] if c[2] & WS_GROUP], [101])

    def test_progress_window(self):
        self.check_dialog(7, (219, 82), "Norvale Kestrix Installation", PROGRESS)

    def test_wizard_pages(self):
        self.check_dialog(1, (301, 164), "Norvale Kestrix Installation", WELCOME)
        self.check_dialog(2, (301, 164), "Norvale Kestrix Installation", READY)
        self.check_dialog(4, (301, 164), "Norvale Kestrix Installation Directories", DIRECTORIES)
        self.check_dialog(5, (301, 164), "Norvale Kestrix Example Projects", EXAMPLES)
        # Tab order: the template order of the controls that take the focus.
        tab_stops = [c[0] for c in dialog(self.rc, 4)[4] if c[2] & WS_TABSTOP]
        self.assertEqual(tab_stops, [104, 106, 105, 107])
        tab_stops = [c[0] for c in dialog(self.rc, 5)[4] if c[2] & WS_TABSTOP]
        self.assertEqual(tab_stops, [105, 205, 305, 405, 505])

    def languages(self, resource):
        """The languages of every resource whose header line is resource ("1 1000", "4 DIALOG")."""
        language, found = None, []
        for line in self.rc.splitlines():
            m = re.match(r"LANGUAGE (\d+), (\d+)$", line)
            if m:
                language = (int(m.group(1)), int(m.group(2)))
            elif line.strip() == resource or line.startswith(resource + " "):
                found.append(language)
        return found

    def test_payload_is_type_1000_name_1_language_neutral(self):
        self.assertEqual(self.languages("1 1000"), [(0, 0)], "one resource of type 1000, name 1, language neutral")

    def test_dialogs_are_language_neutral(self):
        for number in (1, 2, 4, 5, 6, 7):
            with self.subTest(dialog=number):
                self.assertEqual(self.languages("%d DIALOG" % number), [(0, 0)])

    def test_manifest_asks_for_administrator_names_the_windows_versions_and_is_dpi_aware(self):
        manifests = {key: value for key, value in self.resources.items() if key[0] == RT_MANIFEST}
        self.assertEqual(list(manifests), [(RT_MANIFEST, 1, 0)], "one manifest, name 1, language neutral")
        root = ElementTree.fromstring(manifests[(RT_MANIFEST, 1, 0)])
        asm1, asm3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        self.assertEqual((root.tag, root.get("manifestVersion")), (asm1 + "assembly", "1.0"))
        # Only the three sections: no dependency (common controls 6), and of the settings only the
        # DPI awareness for the system DPI (per-monitor awareness is not declared).
        self.assertEqual([child.tag for child in root],
                         [asm3 + "trustInfo", compatibility + "compatibility", asm3 + "application"])
        levels = root.findall("./%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel"
                              % (asm3, asm3, asm3, asm3))
        self.assertEqual([level.attrib for level in levels], [{"level": "requireAdministrator", "uiAccess": "false"}])
        application = root.findall("./%scompatibility/%sapplication" % (compatibility, compatibility))
        self.assertEqual(len(application), 1)
        self.assertEqual([(child.tag, child.attrib) for child in application[0]],
                         [(compatibility + "supportedOS", {"Id": guid}) for guid in SUPPORTED_OS])
        settings = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
        windows_settings = [(child.tag, [(s.tag, s.attrib, s.text) for s in child]) for child in root[2]]
        self.assertEqual(windows_settings, [(asm3 + "windowsSettings", [(settings + "dpiAware", {}, "true")])])

    def test_one_version_resource(self):
        versions = [key for key in self.resources if key[0] == RT_VERSION]
        self.assertEqual(versions, [(RT_VERSION, 1, 0)], "one version resource, name 1, language neutral")


if __name__ == "__main__":
    Resources.rc = decompile(sys.argv[1], sys.argv[2])
    with open(sys.argv[2], "rb") as f:
        Resources.resources = pe_resources(f.read())
    unittest.main(argv=sys.argv[:1], verbosity=2)
