"""Tool-chain detection under Wine, against real registry keys below HKEY_CLASSES_ROOT and real
directory trees: kx_toolchain_probe (toolchain/tests/probe.cpp) runs the detection, or one of its
lookups, in a directory that holds none of the tools, and prints what it found, and how many
handles three more runs of the same work left open (always 0: every key and every enumeration
is closed).

SearchPath needs no registry keys and runs in the shared prefix with WINEPATH for one process;
Associations and Commands write HKCR keys, each in a prefix of its own, one case after the
other (each case replaces the keys and folders of the one before)."""
import os
import shutil
import subprocess
import tempfile

import kxwine

TESTBIN = os.path.join(kxwine.BUILD, "testbin")
PROBE = os.path.join(TESTBIN, "kx_toolchain_probe.exe")
# Stand-in IDEs with a version resource: product version 5.2 (file version 6.0) and product
# version 6.0 (file version 5.0).
IDE5 = os.path.join(TESTBIN, "kx_ide5.exe")
IDE6 = os.path.join(TESTBIN, "kx_ide6.exe")
TEXT = b"@rem\r\n"

# What the detection leaves when it finds nothing at all.
NOTHING_FOUND = {
    "IdeCommand": "", "SelectIde": "0",
    "VcVarsPath": "", "VcOffPath": "1", "SelectVc": "0",
    "BorlandToolPath": "", "BorlandOffPath": "1", "SelectBorland": "0",
    "WatcomEnvPath": "", "WatcomOffPath": "1", "SelectWatcom": "0",
    "SelectDelphi": "1",
}


def reg_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def reg_file(deleted, keys):
    """A REGEDIT4 file that deletes the keys `deleted`, then writes `keys`: [(key below HKCR,
    {value name, None for the default value: text})]."""
    lines = ["REGEDIT4", ""]
    for key in deleted:
        lines += ["[-HKEY_CLASSES_ROOT\\%s]" % key, ""]
    for key, values in keys:
        lines.append("[HKEY_CLASSES_ROOT\\%s]" % key)
        for name, value in values.items():
            lines.append("%s=%s" % ("@" if name is None else reg_string(name), reg_string(value)))
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


def association(extension, class_name, verbs, default_verb=None):
    """The keys of an extension associated with class_name, whose Shell key holds the verbs
    [(verb, command)] in that order of writing, and default_verb as its default value."""
    keys = [(extension, {None: class_name}),
            (class_name + "\\Shell", {None: default_verb} if default_verb else {})]
    for verb, command in verbs:
        keys.append(("%s\\Shell\\%s\\command" % (class_name, verb), {None: command}))
    return keys


def write_files(root, files):
    """files: {path below the Linux folder root, with backslashes: bytes, or the Linux path of a
    file to copy}."""
    for path, content in files.items():
        target = os.path.join(root, *path.split("\\"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if isinstance(content, bytes):
            with open(target, "wb") as f:
                f.write(content)
        else:
            shutil.copyfile(content, target)


def make_tree(drive_c, files):
    """files: {C:\\ path of the prefix: as for write_files}."""
    assert all(path[:3].upper() == "C:\\" for path in files), files
    write_files(drive_c, {path[3:]: content for path, content in files.items()})


class ProbeTest(kxwine.ScenarioTest):
    def probe(self, *args, env=None, cwd=None, winepath=None):
        """Runs kx_toolchain_probe with args in cwd (a fresh empty directory unless given);
        returns its NAME=VALUE lines as a dict (without the handle count, which must be 0)."""
        env = dict(env or os.environ)
        if winepath:
            env["WINEPATH"] = winepath
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run([kxwine.WINE_RUN, PROBE] + list(args), stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, cwd=cwd or self.fresh_dir("cwd"),
                                  env=env, timeout=60).returncode
            out.seek(0)
            err.seek(0)
            text = out.read().decode(kxwine.ENCODING)
            report = "%s\n--- output\n%s--- errors\n%s" % (
                args, text, err.read().decode(kxwine.ENCODING))
        self.assertEqual(code, 0, report)
        fields = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        self.assertEqual(fields.pop("handles", None), "0", "handles left open: " + report)
        return fields


class SearchPath(ProbeTest):
    """Tools on the search path: WINEPATH for the one process, tool folders under a fresh Linux
    directory (drive Z:). The shared prefix associates neither ".cpp" nor ".dsw"."""

    def test_tools_on_the_search_path(self):
        root = self.fresh_dir("tools")
        z = kxwine.winpath(root)
        write_files(root, {
            "VC98\\Bin\\VCVARS32.BAT": TEXT,
            "BC5\\BIN\\bcc32.exe": TEXT,
            "WATCOM\\BINNT\\wcl386.exe": TEXT,
            # Beside a compiler found on the path, ENV.BAT is not sought.
            "WATCOM\\ENV.BAT": TEXT,
            # The IDE on the path, unregistered, above a Visual C++ whose VCVARS32.BAT is not.
            "VS\\Common\\MSDev98\\Bin\\msdev.exe": TEXT,
            "VS\\VC98\\Bin\\VCVARS32.BAT": TEXT,
        })
        vc, bc, wat = z + "\\VC98\\Bin", z + "\\BC5\\BIN", z + "\\WATCOM\\BINNT"
        ide = z + "\\VS\\Common\\MSDev98\\Bin"
        cases = [
            ("all three on the path", ";".join([vc, bc, wat]), dict(
                VcVarsPath=vc + "\\VCVARS32.BAT", VcOffPath="0", SelectVc="1",
                BorlandToolPath=bc + "\\bcc32.exe", BorlandOffPath="0", SelectBorland="1",
                WatcomEnvPath=wat + "\\wcl386.exe", WatcomOffPath="0", SelectWatcom="1")),
            ("nothing on the path", None, {}),
            # msdev.exe through the path too: VCVARS32.BAT four levels above it, off the path.
            ("only the IDE on the path", ide, dict(
                VcVarsPath=z + "\\VS\\VC98\\Bin\\VCVARS32.BAT", VcOffPath="1", SelectVc="1")),
        ]
        for name, winepath, found in cases:
            with self.subTest(name):
                self.assertEqual(self.probe("probe", winepath=winepath), dict(NOTHING_FOUND, **found))

    def test_current_directory_is_searched(self):
        cwd = self.fresh_dir("cwd")
        write_files(cwd, {"bcc32.exe": TEXT})
        self.assertEqual(self.probe("probe", cwd=cwd), dict(
            NOTHING_FOUND, BorlandToolPath=kxwine.winpath(cwd) + "\\bcc32.exe",
            BorlandOffPath="0", SelectBorland="1"))

    def test_tree_search(self):
        root = self.fresh_dir("tree")
        z = kxwine.winpath(root)
        # A folder of 255 characters: its subdirectory "sub" just fits (259), but not the path
        # of a file in it, and "subdirectory" does not fit at all.
        deep = "T\\" + "D" * (255 - len(z) - 3)
        write_files(root, {
            deep + "\\sub\\VCVARS32.BAT": TEXT,
            deep + "\\subdirectory\\VCVARS32.BAT": TEXT,
            "T\\zz\\VCVARS32.BAT": TEXT,
            # Skipped below the tree's own folder, in any letter case.
            "U\\common\\VCVARS32.BAT": TEXT,
            "U\\Msdn\\VCVARS32.BAT": TEXT,
            # Depth first: a find deep in "a" comes before one directly in "b".
            "U\\a\\a1\\a2\\VCVARS32.BAT": TEXT,
            "U\\b\\VCVARS32.BAT": TEXT,
            # The folder itself before any subdirectory.
            "V\\VCVARS32.BAT": TEXT,
            "V\\a\\VCVARS32.BAT": TEXT,
            # A file named like a skipped folder is no obstacle.
            "W\\Common": TEXT,
        })
        self.assertEqual(len(z + "\\" + deep), 255)
        cases = [
            ("T", dict(found="1", path="T\\zz\\VCVARS32.BAT", directory="T\\zz")),
            (deep, dict(found="0", path=None, directory=deep)),
            ("U", dict(found="1", path="U\\a\\a1\\a2\\VCVARS32.BAT", directory="U\\a\\a1\\a2")),
            ("U\\common", dict(found="1", path="U\\common\\VCVARS32.BAT", directory="U\\common")),
            ("V", dict(found="1", path="V\\VCVARS32.BAT", directory="V")),
            ("W", dict(found="0", path=None, directory="W\\*")),
            ("Missing", dict(found="0", path=None, directory="Missing\\*")),
        ]
        for directory, result in cases:
            with self.subTest(tree=directory[:20]):
                full = {name: "(untouched)" if value is None else z + "\\" + value
                        for name, value in result.items() if name != "found"}
                self.assertEqual(self.probe("tree", z + "\\" + directory, "VCVARS32.BAT"),
                                 dict(full, found=result["found"]))


VS = "C:\\Visual Studio"
MSDEV = VS + "\\Common\\MSDev98\\Bin\\MSDEV.EXE"
VC6_LAYOUT = {
    MSDEV: IDE6,
    # Skipped, whatever their case: a find here would come before VC98.
    VS + "\\msdn\\VCVARS32.BAT": TEXT,
    VS + "\\MSDN98\\COMMON\\VCVARS32.BAT": TEXT,
    VS + "\\MSDN98\\98VS\\1033\\MSDN.TXT": TEXT,
    VS + "\\VC98\\Bin\\VCVARS32.BAT": TEXT,
    VS + "\\VC98\\Bin\\CL.EXE": TEXT,
}


class Associations(ProbeTest):
    """The whole detection through the ".dsw" and ".cpp" associations, one private prefix; each
    case replaces both associations and the folders of the case before."""

    CLASSES = [".dsw", ".cpp", "kx.dsw", "kx.cpp"]

    def test_detection_through_associations(self):
        prefix = self.private_prefix()
        regdir = self.fresh_dir("reg")
        made = set()
        # (case, ".dsw" verbs, ".cpp" verbs, files, what is found beyond NOTHING_FOUND)
        cases = [
            ("Visual C++ 6 layout: four levels above the IDE, msdn and COMMON skipped",
             [("Open", '"%s" "%%1"' % MSDEV)], [("Open", '"%s" "%%1"' % MSDEV)], VC6_LAYOUT,
             dict(IdeCommand=MSDEV, SelectIde="1",
                  VcVarsPath=VS + "\\VC98\\Bin\\VCVARS32.BAT", SelectVc="1")),
            ("Visual C++ 6 layout: MSDN98 is searched, before VC98",
             [("Open", '"%s" "%%1"' % MSDEV)], [],
             dict(VC6_LAYOUT, **{VS + "\\MSDN98\\Tools\\VCVARS32.BAT": TEXT}),
             dict(IdeCommand=MSDEV, SelectIde="1",
                  VcVarsPath=VS + "\\MSDN98\\Tools\\VCVARS32.BAT", SelectVc="1")),
            # Level 5 (C:\Deep) would find one.
            ("IDE found, no VCVARS32.BAT within four levels",
             [("Open", '"C:\\Deep\\VS\\Common\\MSDev98\\Bin\\MSDEV.EXE" "%1"')], [],
             {"C:\\Deep\\VS\\Common\\MSDev98\\Bin\\MSDEV.EXE": IDE6,
              "C:\\Deep\\VCVARS32.BAT": TEXT, "C:\\Deep\\Other\\VCVARS32.BAT": TEXT},
             dict(IdeCommand="C:\\Deep\\VS\\Common\\MSDev98\\Bin\\MSDEV.EXE", SelectIde="1")),
            # Product version 5.2 with file version 6.0: too old, but its path is kept, and the
            # Visual C++ of its layout is found all the same. bcc32.exe beside the ".cpp" program
            # (unquoted path, quoted argument).
            ("IDE product version 5; Borland through the association",
             [("Open", '"C:\\VS5\\SharedIDE\\BIN\\MSDEV.EXE" "%1"')],
             [("Open", 'C:\\BC5\\BIN\\BCW.EXE "%1"')],
             {"C:\\VS5\\SharedIDE\\BIN\\MSDEV.EXE": IDE5, "C:\\VS5\\VC\\BIN\\VCVARS32.BAT": TEXT,
              "C:\\BC5\\BIN\\bcc32.exe": TEXT},
             dict(IdeCommand="C:\\VS5\\SharedIDE\\BIN\\MSDEV.EXE",
                  VcVarsPath="C:\\VS5\\VC\\BIN\\VCVARS32.BAT", SelectVc="1",
                  BorlandToolPath="C:\\BC5\\BIN\\bcc32.exe", SelectBorland="1")),
            # Written Open first, the default verb Open: the first in Wine's (alphabetical)
            # enumeration is Build, and its program is the one used.
            ("the first enumerated verb, not the default verb",
             [("Open", "C:\\Old\\MSDEV.EXE"), ("Build", "C:\\New\\MSDEV.EXE")], [],
             {"C:\\Old\\MSDEV.EXE": IDE5, "C:\\New\\MSDEV.EXE": IDE6},
             dict(IdeCommand="C:\\New\\MSDEV.EXE", SelectIde="1")),
            # No version resource: too old. The tree search of the first level goes down.
            ("IDE without version resource; VCVARS32.BAT below its folder",
             [("Open", "C:\\NoVer\\MSDEV.EXE")], [],
             {"C:\\NoVer\\MSDEV.EXE": TEXT, "C:\\NoVer\\Sub\\Deeper\\VCVARS32.BAT": TEXT},
             dict(IdeCommand="C:\\NoVer\\MSDEV.EXE",
                  VcVarsPath="C:\\NoVer\\Sub\\Deeper\\VCVARS32.BAT", SelectVc="1")),
            ("VCVARS32.BAT beside the .cpp program",
             [], [("Open", '"C:\\VC\\BIN\\EDIT.EXE" "%1"')], {"C:\\VC\\BIN\\VCVARS32.BAT": TEXT},
             dict(VcVarsPath="C:\\VC\\BIN\\VCVARS32.BAT", SelectVc="1")),
            ("wcl386 through the association, ENV.BAT one level up",
             [], [("Open", 'C:\\WATCOM\\BINNT\\IDE.EXE "%1"')],
             {"C:\\WATCOM\\BINNT\\wcl386.exe": TEXT, "C:\\WATCOM\\ENV.BAT": TEXT},
             dict(WatcomEnvPath="C:\\WATCOM\\ENV.BAT", SelectWatcom="1")),
            ("wcl386 through the association, ENV.BAT three levels up",
             [], [("Open", 'C:\\X\\WATCOM\\BINNT\\IDE.EXE "%1"')],
             {"C:\\X\\WATCOM\\BINNT\\wcl386.exe": TEXT, "C:\\X\\ENV.BAT": TEXT}, {}),
            # Its parent is the drive's root, which is never searched.
            ("wcl386 in a folder under the root, ENV.BAT in the root",
             [], [("Open", 'C:\\BINNT\\IDE.EXE "%1"')],
             {"C:\\BINNT\\wcl386.exe": TEXT, "C:\\ENV.BAT": TEXT}, {}),
            ("wcl386 in a folder under the root, ENV.BAT inside it",
             [], [("Open", 'C:\\BINNT\\IDE.EXE "%1"')],
             {"C:\\BINNT\\wcl386.exe": TEXT, "C:\\BINNT\\H\\ENV.BAT": TEXT},
             dict(WatcomEnvPath="C:\\BINNT\\H\\ENV.BAT", SelectWatcom="1")),
        ]
        for number, (name, dsw, cpp, files, found) in enumerate(cases):
            with self.subTest(name):
                keys = []
                if dsw:
                    keys += association(".dsw", "kx.dsw", dsw, default_verb="Open")
                if cpp:
                    keys += association(".cpp", "kx.cpp", cpp)
                regpath = os.path.join(regdir, "case%d.reg" % number)
                with open(regpath, "w", encoding=kxwine.ENCODING, newline="") as f:
                    f.write(reg_file(self.CLASSES, keys))
                prefix.wine("reg", "import", kxwine.winpath(regpath))
                for top in made:
                    top_path = os.path.join(prefix.drive_c, top)
                    if os.path.isdir(top_path):
                        shutil.rmtree(top_path)
                    elif os.path.exists(top_path):
                        os.remove(top_path)
                made = {path[3:].split("\\")[0] for path in files}
                make_tree(prefix.drive_c, files)
                self.assertEqual(self.probe("probe", env=prefix.env), dict(NOTHING_FOUND, **found))


LONG_DIR = "C:\\" + "L" * 250  # 253 characters: with "\wcl386.exe", 264
FIT_DIR = "C:\\" + "F" * 245   # with "\wcl386.exe", exactly 259


class Commands(ProbeTest):
    """LookupOpenCommand, LocateTool and FindFileInTree one by one, on registry values and trees
    of one private prefix: the cleaning rule through real values, the broken chains, and the
    limit of 259 characters for key paths, commands and search results."""

    def test_lookups(self):
        prefix = self.private_prefix()
        at_limit = "c" * 240  # "<class>\Shell\Open\command": exactly 259 characters
        too_long = "c" * 241
        long_verb = "v" * 241  # "kx.v\Shell\<verb>\command": 260
        command_259 = "C:\\" + "p" * 252 + ".exe"
        command_260 = "C:\\" + "p" * 253 + ".exe"
        # (extension, keys, the command found or None)
        cases = [
            # The three forms of a registered command, and trailing blanks.
            (".kq1", association(".kq1", "kx.q1", [("Open", '"C:\\Program Files\\Dev Kit\\App.exe" "%1"')]),
             "C:\\Program Files\\Dev Kit\\App.exe"),
            (".kq2", association(".kq2", "kx.q2", [("Open", 'C:\\Dev\\App.exe "%1"')]), "C:\\Dev\\App.exe"),
            (".kq3", association(".kq3", "kx.q3", [("Open", "C:\\Dev\\App.exe /open %1")]),
             "C:\\Dev\\App.exe /open %1"),
            (".kq4", association(".kq4", "kx.q4", [("Open", "C:\\Dev\\App.exe   ")]), "C:\\Dev\\App.exe"),
            (".kq5", association(".kq5", "kx.q5", [("Open", "")]), ""),
            # "Edit" comes before "Open" in the enumeration; the default verb is not consulted.
            (".kq6", association(".kq6", "kx.q6", [("Open", "C:\\Open.exe"), ("Edit", "C:\\Edit.exe")],
                                 default_verb="Open"), "C:\\Edit.exe"),
            # Broken chains.
            (".kn1", [], None),
            # No class name: the Shell key at the root (written here) is not used.
            (".kn2", [(".kn2", {}), ("Shell\\Open\\command", {None: "C:\\Root.exe"})], None),
            (".kn3", [(".kn3", {None: "kx.n3"}), ("kx.n3", {None: "a class without Shell"})], None),
            (".kn4", [(".kn4", {None: "kx.n4"}), ("kx.n4\\Shell", {None: "Open"})], None),
            (".kn5", [(".kn5", {None: "kx.n5"}), ("kx.n5\\Shell\\Open", {None: "C:\\Verb.exe"})], None),
            (".kn6", [(".kn6", {None: "kx.missing"})], None),
            # The limit: 259 characters fit, more make the lookup fail rather than be used cut
            # (a key at the cut path holds a decoy).
            (".kl1", association(".kl1", at_limit, [("Open", "C:\\Fits.exe")]), "C:\\Fits.exe"),
            (".kl2", association(".kl2", too_long, [("Open", "C:\\Long.exe")]) +
             [(too_long + "\\Shell\\Open\\comman", {None: "C:\\Cut.exe"})], None),
            (".kl3", association(".kl3", "kx.v", [(long_verb, "C:\\Verb.exe")]) +
             [("kx.v\\Shell\\%s\\comman" % long_verb, {None: "C:\\Cut.exe"})], None),
            (".kl4", association(".kl4", "kx.l4", [("Open", command_259)]), command_259),
            (".kl5", association(".kl5", "kx.l5", [("Open", command_260)]), None),
            (".kl6", association(".kl6", "kx.l6", [("Open", '"%s" "%%1"' % command_260)]), None),
        ]
        keys = [key for _, case_keys, _ in cases for key in case_keys]
        # LocateTool: the program's folder plus the tool's name must fit too.
        keys += association(".klt", "kx.lt", [("Open", LONG_DIR + "\\IDE.EXE")])
        keys += association(".kft", "kx.ft", [("Open", FIT_DIR + "\\IDE.EXE")])
        regpath = os.path.join(self.fresh_dir("reg"), "lookups.reg")
        with open(regpath, "w", encoding=kxwine.ENCODING, newline="") as f:
            f.write(reg_file([], keys))
        prefix.wine("reg", "import", kxwine.winpath(regpath))

        found = self.probe("lookup", *[extension for extension, _, _ in cases], env=prefix.env)
        expected = {extension: "0|" if command is None else "1|" + command
                    for extension, _, command in cases}
        self.assertEqual(found, expected)

        make_tree(prefix.drive_c, {LONG_DIR + "\\wcl386.exe": TEXT, FIT_DIR + "\\wcl386.exe": TEXT})
        for extension, result in [
                (".klt", dict(found="0", path="(untouched)", offPath="1")),
                (".kft", dict(found="1", path=FIT_DIR + "\\wcl386.exe", offPath="1")),
                (".kn1", dict(found="0", path="(untouched)", offPath="1"))]:
            with self.subTest(locate=extension):
                self.assertEqual(self.probe("locate", "wcl386.exe", extension, env=prefix.env), result)
