"""Helpers of the Start-menu scenarios (test_startmenu*.py, test_install*.py): the probe that runs the
subsystem's operations without the wizard, the link reader, the expected fixed entries and texts,
and the robot steps of a whole interactive installation."""
import os
import subprocess
import zlib

import kxwine

PROBE = os.path.join(kxwine.BUILD, "testbin", "kx_startmenu_probe.exe")
LINKTOOL = os.path.join(kxwine.BUILD, "testbin", "kx_linktool.exe")
# The build's web-site address (startmenu/CMakeLists.txt passes it to the tests).
WEB_SITE = os.environ.get("KX_WEB_SITE_URL", "http://www.norvale.com/")

ALERT = "Norvale Kestrix Installation"
COMPLETE = "Norvale Kestrix Installation Complete"
E_ACCESSDENIED = -2147024891
TOO_LONG = -2147024690  # ERROR_FILENAME_EXCED_RANGE as an HRESULT

# The fixed entries: condition file, link name, target, arguments, working directory (relative to
# InstallDir; None: none). The Internet shortcut goes with the readme.
FIXED = [
    ("kestrix.pdf", "Norvale Kestrix User's Manual.lnk", "kestrix.pdf", "", None),
    ("Readme.html", "Readme.lnk", "Readme.html", "", None),
    ("Update.html", "Update from Brantor 2.1 Readme.lnk", "Update.html", "", None),
    ("ReadLumo.html", "Wendal Readme.lnk", "ReadLumo.html", "", None),
    ("LumoRef.html", "Wendal Reference.lnk", "LumoRef.html", "", None),
    ("Bin\\Brantor.ini", "Edit Settings.lnk", "Bin\\Brantor.ini", "", None),
    ("Bin\\Monitor.mbi", "Create Monitor Boot Diskette.lnk", "Bin\\Bootdisk.exe", "Monitor A:", "Bin"),
    ("Bin\\Graphmon.mbi", "Create Graphics Monitor Boot Diskette.lnk", "Bin\\Bootdisk.exe", "GraphMon A:", "Bin"),
    ("Uninstall.exe", "Uninstall.lnk", "Uninstall.exe", "", ".."),
]
# The condition files a test places; Uninstall.exe is the installer's own (a probe run places it).
CONDITION_FILES = sorted({row[0] for row in FIXED} - {"Uninstall.exe"})
# The uninstall program as built, and what installed_tree shows for a sound uninstall record.
UNINSTALLER = os.path.join(kxwine.BUILD, "Uninstall.exe")
SOUND_RECORD = "<a sound uninstall record>"

SETS = {  # tool chain: (archive prefix, batch file, Start-menu folder)
    "vc": ("Demomsvc", "VarsVC.bat", "Visual C++ (Command Line) Demos"),
    "bc": ("Demobc", "VarsBC.bat", "Borland C++ Demos"),
    "wat": ("Demowat", "VarsWAT.bat", "Watcom C++ Demos"),
}
IDE_FOLDER = "Visual Studio Demos"
EXAMPLES = ("Sample", "Second", "Serial")  # the projects of every set in the payload


def link(path, args="", workdir="", icon="", desc="", hotkey=0):
    """A link as kx_linktool reads it back (Wine resets the show command to 1)."""
    return {"path": path, "args": args, "dir": workdir, "icon": "%s,0" % icon if not icon or "," not in icon else icon,
            "desc": desc, "hotkey": str(hotkey), "show": "1"}


def read_links(root, env=None):
    """Every .lnk and .pif below root read back through IShellLinkA: {relative path with "/":
    {field: value}}."""
    names = []
    for folder, _, files in os.walk(root):
        for name in files:
            if name.lower().endswith((".lnk", ".pif")):
                names.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "\\"))
    if not names:
        return {}
    result = subprocess.run([kxwine.WINE_RUN, LINKTOOL, "read"] + sorted(names), cwd=root, env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    out = result.stdout.decode(kxwine.ENCODING)
    if result.returncode != 0:
        raise AssertionError("kx_linktool failed (%d):\n%s" % (result.returncode, out))
    links = {}
    for line in out.splitlines():
        name, *fields = line.split("\t")
        links[name.replace("\\", "/")] = dict(field.split("=", 1) for field in fields)
    return links


def make_link(path, target, args, workdir, icon, index, desc, hotkey, show=7, env=None):
    """A link with every field set (the command-prompt template)."""
    subprocess.run([kxwine.WINE_RUN, LINKTOOL, "make", kxwine.winpath(path), target, args, workdir, icon,
                    str(index), desc, str(hotkey), str(show)], env=env, stdin=subprocess.DEVNULL,
                   capture_output=True, timeout=120, check=True)


def place(root, names, data=b"x"):
    """Creates the files (Windows relative names) under root."""
    for name in names:
        path = os.path.join(root, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def fixed_links(install, present):
    """The fixed shortcuts expected for the condition files present (Uninstall.exe is always
    there: an installation writes it before BuildStartMenu, a probe run places it): {link name:
    link}."""
    expected = {}
    for condition, name, target, args, workdir in FIXED:
        if condition in present or condition == "Uninstall.exe":
            expected[name] = link(install + "\\" + target, args,
                                  install + "\\" + workdir if workdir else "")
    return expected


def uninstall_page(menu, install):
    """Uninstall.html as bytes."""
    lines = [
        "<html>",
        "<head><title>Uninstalling Norvale Kestrix</title></head>",
        "<body>",
        '<font face="Verdana,Arial,sans-serif" size=-1>',
        "<h3>Uninstalling Norvale Kestrix</h3>",
        "To remove Norvale Kestrix, choose Uninstall in its Start Menu folder: it removes what this installation made and keeps the files that you added or changed.<p>",
        "To remove it by hand: Norvale Kestrix only consists of a set of files under a",
        "single directory and a single folder in your Start menu. The installation of Norvale",
        "Kestrix did not write any files to a Windows system directory.<p>",
        "To uninstall Norvale Kestrix, simply delete directories <b>%s</b>" % menu,
        "and <b>%s</b>. You will find them under the" % install,
        '<a href="%s\\.." target="Delete Norvale Kestrix">Start Menu Programs Folder</a>' % menu,
        "and the",
        '<a href="%s\\.." target="Delete Norvale Kestrix">Installation Directory</a>' % install,
        "In each location, simply right-click folder Norvale Kestrix and select Delete.",
        "</font>",
        "</body>",
        "</html>",
    ]
    return "".join(line + "\r\n" for line in lines).encode(kxwine.ENCODING)


def url_file():
    return ("[InternetShortcut]\r\nURL=%s\r\n" % WEB_SITE).encode(kxwine.ENCODING)


def ide_links(install, ide=""):
    return {"%s/%s.lnk" % (IDE_FOLDER, name): link(install + "\\Bin\\Dbgshell.exe", '"%s" "%s.dsw"' % (ide, name),
                                                  "%s\\Demomsdev\\%s" % (install, name), ide)
            for name in EXAMPLES}


def command_links(key, install, comspec, base=None, legacy=False, template=None):
    """The command-prompt links of one tool chain; template: the fields the prompt template
    passes on (icon, desc, hotkey)."""
    prefix, batch, folder = SETS[key]
    base = base or install
    extra = template or {}
    links = {}
    for name in EXAMPLES:
        args = '%s/k "%s\\%s"' % ("/E:4096 " if legacy else "", base, batch)
        links["%s/%s.%s" % (folder, name, "pif" if legacy else "lnk")] = dict(
            link(comspec, args, "%s\\%s\\%s" % (install, prefix, name)), **extra)
    return links


def batch_text(short_install, tool_line=None, legacy=False):
    q = '"' if legacy else ""
    text = (tool_line + "\r\n") if tool_line else ""
    text += "SET BRANTOR=%s\r\nSET PATH=%s%%BRANTOR%%\\Bin%s;%s%%PATH%%%s\r\n" % (short_install, q, q, q, q)
    return text.encode(kxwine.ENCODING)


def probe(*args):
    """Robot steps that start the probe with these arguments (each put in double quotes)."""
    return "timeout 30\nstart %s\n" % kxwine.command(PROBE, *['"%s"' % a for a in args])


def alert(text, ok=True):
    """A message box of the installer with exactly this text, answered with OK or Cancel."""
    return "box %s\nexpect 65535 = %s\npress %d\ngone\n" % (ALERT, text, 1 if ok else 2)


def short_path(path, env=None):
    """GetShortPathNameA of an existing Linux path's Windows form."""
    result = subprocess.run([kxwine.WINE_RUN, LINKTOOL, "short", kxwine.winpath(path)], env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)
    return result.stdout.decode(kxwine.ENCODING).strip()


# ---------------------------------------------------------------------------------------------
# Whole interactive installations.

WARNED = {  # the examples page's warning of each set when its tool was not found (its start)
    105: "The install program was unable to locate the Visual Studio IDE Msdev.exe.",
    205: "The install program was unable to locate the Visual C++ compiler's VCVARS32.BAT file.",
    305: "The install program was unable to locate the Borland C/C++ compiler bcc32.exe.",
    405: "The install program was unable to locate the Watcom C/C++ compiler's ENV.BAT file.",
}
BATCH_OF_BOX = {205: "VarsVC.bat", 305: "VarsBC.bat", 405: "VarsWAT.bat"}
SET_OF_BOX = {205: "vc", 305: "bc", 405: "wat"}


def install_script(install, menu, chosen=(105, 205, 305, 405), comspec=None, during="", done=True,
                   existing_batches=(), warned=None):
    """Robot steps of a whole installation from the welcome page: the two directories typed in,
    the example sets of the boxes in chosen (others cleared), the warnings answered (no tool is
    detected; a command-line set's warning is left out when its batch file is there; warned: the
    boxes warned about instead, when tools are detected), then
    Finish, the steps during the Start-menu phase, and the closing message (done) with exit 0."""
    steps = "timeout 30\n"
    if comspec is not None:
        steps += "env COMSPEC=%s\n" % comspec
    steps += "start %s\n" % kxwine.command(kxwine.SETUP)
    steps += "window Norvale Kestrix Installation\nwizard next\n"
    steps += "window Norvale Kestrix Installation Directories\n"
    steps += "settext 104 %s\nsettext 105 %s\nwizard next\n" % (install, menu)
    steps += "window Norvale Kestrix Example Projects\n"
    for box in (105, 205, 305, 405):
        steps += "check %d %s\n" % (box, "on" if box in chosen else "off")
    steps += "wizard next\n"
    for box in (105, 205, 305, 405):
        if warned is not None and box not in warned:
            continue
        if box in chosen and BATCH_OF_BOX.get(box) not in existing_batches:
            steps += "box %s\nexpect 65535 ~ %s\npress 1\ngone\n" % (ALERT, WARNED[box])
    steps += "window Norvale Kestrix Installation\nwizard finish\n" + during
    if done:
        steps += "box %s\nexpect 65535 = %s\npress 1\nexit 0\n" % (ALERT, COMPLETE)
    return steps


def content_files(chosen=(105, 205, 305, 405)):
    """The archive's files that an installation of these sets writes: {path with "/": bytes}."""
    dropped = {105: "Demomsdev/", 205: "Demomsvc/", 305: "Demobc/", 405: "Demowat/"}
    return {path: data for path, data in kxwine.tree(kxwine.CONTENT).items()
            if not any(path.startswith(prefix) for box, prefix in dropped.items() if box not in chosen)}


def installed_tree(root):
    """kxwine.tree of an installation folder, its Uninstall.dat shown as SOUND_RECORD when its
    check line seals it."""
    files = kxwine.tree(root)
    record = files.get("Uninstall.dat")
    if record is not None and record[-16:] == b"check %08X\r\n" % zlib.crc32(record[:-16]):
        files["Uninstall.dat"] = SOUND_RECORD
    return files


def own_files():
    """The files an installation adds to its folder besides the archive's and the page."""
    return {"Uninstall.exe": kxwine.read_bytes(UNINSTALLER), "Uninstall.dat": SOUND_RECORD}
