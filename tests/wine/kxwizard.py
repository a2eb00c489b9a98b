"""Helpers of the wizard scenarios (test_wizard*.py): the pages' titles and headings, robot steps
that check a page with its buttons and leave it, the warnings' texts, and scripts run at once in
folders made beforehand."""
import concurrent.futures
import os
import shutil
import tempfile

import kxwine

ALERT = "Norvale Kestrix Installation"
TITLES = {
    "welcome": "Norvale Kestrix Installation",
    "directories": "Norvale Kestrix Installation Directories",
    "examples": "Norvale Kestrix Example Projects",
    "ready": "Norvale Kestrix Installation",
}
# The welcome and ready pages share their caption: their headings tell them apart.
HEADINGS = {
    "welcome": "Welcome to the Norvale Kestrix Installation",
    "ready": "Ready to install Norvale Kestrix",
}
# Back, Next, Finish: (visible, enabled) on each page.
BUTTONS = {
    "welcome": {"0x3023": "disabled", "0x3024": "enabled", "0x3025": "hidden"},
    "directories": {"0x3023": "enabled", "0x3024": "enabled", "0x3025": "hidden"},
    "examples": {"0x3023": "enabled", "0x3024": "enabled", "0x3025": "hidden"},
    "ready": {"0x3023": "enabled", "0x3024": "hidden", "0x3025": "enabled"},
}

SUFFIX = "\\Norvale Kestrix Evaluation Kit"
USER = os.environ.get("USER") or "root"
PROGRAMS = "C:\\users\\%s\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs" % USER
PROGRAM_FILES = "C:\\Program Files"

# The example sets: check box, archive folder, batch file.
SETS = {
    "ide": (105, "Demomsdev", None),
    "vc": (205, "Demomsvc", "VarsVC.bat"),
    "borland": (305, "Demobc", "VarsBC.bat"),
    "watcom": (405, "Demowat", "VarsWAT.bat"),
}
BOXES = [105, 205, 305, 405, 505]

WARNINGS = {
    "ide": "The install program was unable to locate the Visual Studio IDE Msdev.exe.\n"
           "The Visual Studio examples will be installed anyway, but they may fail to compile.",
    "vc": "The install program was unable to locate the Visual C++ compiler's VCVARS32.BAT file.\n"
          "The Visual C++ examples will be installed anyway. Before you can run them, please edit\n"
          "file VARSVC.BAT in the Norvale Kestrix installation directory to reference the\n"
          "correct path of Visual C++'s VCVARS32.BAT file.",
    "borland": "The install program was unable to locate the Borland C/C++ compiler bcc32.exe.\n"
               "The Borland C++ examples will be installed anyway. Before you can run them, please\n"
               "edit file VARSBC.BAT in the Norvale Kestrix installation directory to set the\n"
               "correct path for the Borland C/C++ compiler bcc32.exe.",
    "watcom": "The install program was unable to locate the Watcom C/C++ compiler's ENV.BAT file.\n"
              "The Watcom C++ examples will be installed anyway. Before you can run them, please edit\n"
              "file VARSWAT.BAT in the Norvale Kestrix installation directory to reference the\n"
              "correct path of Watcom's ENV.BAT file.",
    "comspec": "The environment variable COMSPEC is not defined.\n"
               "This install program cannot install any command line demos.\n"
               "Please set COMSPEC and reinstall.",
}


def start(*env):
    """The robot's first steps: per-process environment ("COMSPEC=" removes it), then setup.exe."""
    steps = "timeout 20\n" + "".join("env %s\n" % e for e in env)
    return steps + "start %s\n" % kxwine.command(kxwine.SETUP)


def page(name, buttons=True):
    """Waits for the page (the sheet is the current window), checks its heading and buttons."""
    steps = "window %s\npage %s\n" % (TITLES[name], TITLES[name])
    if name in HEADINGS:
        steps += "expect 101 = %s\n" % HEADINGS[name]
    if buttons:
        for button, state in BUTTONS[name].items():
            steps += "expect %s %s\n" % (button, state)
        steps += "expect 2 enabled\n"
    return steps


def message(text):
    """A plain OK box with the installer's caption and exactly this text, acknowledged."""
    return "box %s\nexpect 65535 = %s\npress 1\ngone\n" % (ALERT, kxwine.one_line(text))


def warnings(*keys):
    return "".join(message(WARNINGS[key]) for key in keys)


def boxes(chosen):
    """Sets the four enabled boxes: checked for the sets named in chosen."""
    return "".join("check %d %s\n" % (box, "on" if name in chosen else "off") for name, (box, _, _) in SETS.items())


def expect_boxes(checked):
    """The five boxes' states; 505 is always unchecked and disabled."""
    steps = "".join("expect %d %s\n" % (box, "checked" if name in checked else "unchecked")
                    for name, (box, _, _) in SETS.items())
    return steps + "expect 505 unchecked\nexpect 505 disabled\n"


def directories(install=None, menu=None):
    steps = ""
    if install is not None:
        steps += "settext 104 %s\n" % install
    if menu is not None:
        steps += "settext 105 %s\n" % menu
    return steps


def cancel(code=0):
    return "wizard cancel\nexit %d\n" % code


def run_in(test, cases, env=None, workers=8):
    """Runs [(script, folder)] at once, each with its folder as the current directory; fails the
    test with the report of every robot run that failed. Returns the logs."""
    def run(case):
        return kxwine.run_robot(case[0], case[1], env=env)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(run, cases))
    failed = ["--- script\n%s--- robot\n%s" % (script, output)
              for (script, _), (code, output) in zip(cases, results) if code != 0]
    test.assertFalse(failed, "robot runs failed:\n" + "\n".join(failed))
    return [output for _, output in results]


# Drive C: of the prefix the scenarios share.
SHARED_DRIVE_C = os.path.join(os.environ.get("KX_WINEPREFIX") or os.path.join(kxwine.WINE_DIR, "prefix"), "drive_c")


def drive_c_folder(test, drive_c=SHARED_DRIVE_C):
    """A new empty folder on drive C: of a prefix, removed after the test: (Linux path, C: path).
    The folder browser selects folders on C: reliably; below Z:, on a loaded machine, at times
    not at all."""
    path = tempfile.mkdtemp(prefix="kx-%s-" % test.id().split(".")[-1], dir=drive_c)
    test.addCleanup(shutil.rmtree, path, ignore_errors=True)
    return path, "C:\\" + os.path.basename(path)


def prefix_default_dirs(drive_c):
    """The default installation and Start-menu folders inside a prefix, as Linux paths."""
    programs = os.path.join(drive_c, "users", USER, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                            "Programs")
    return [os.path.join(drive_c, "Program Files", SUFFIX[1:]), os.path.join(programs, SUFFIX[1:])]
