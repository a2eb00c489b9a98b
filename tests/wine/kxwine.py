"""Helpers of the Wine scenario tests: where the programs are, a fresh directory per test, Windows
paths, running the window robot, reading written files back.

CTest sets KX_BUILD (the win32 build directory) and KX_SOURCE (the source tree); both default to
this checkout, so `python3 -m unittest test_x` in tests/wine works under scripts/with-wine too.
"""
import concurrent.futures
import os
import random
import re
import shutil
import string
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("KX_SOURCE") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(os.environ.get("KX_BUILD") or os.path.join(SOURCE, "build", "win32"))
# The Wine scripts map this same folder as the build drive of every prefix (scripts/wine-env.sh).
os.environ["KX_BUILD"] = BUILD
SETUP = os.path.join(BUILD, "setup.exe")
ROBOT = os.path.join(BUILD, "tests", "robot", "robot.exe")
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run")
SCRATCH = os.path.join(BUILD, "scratch")
CONTENT = os.path.join(SOURCE, "content")

# The installer and the robot speak ANSI; latin-1 passes every byte through unchanged.
ENCODING = "latin-1"


# Every prefix sees BUILD as this drive (scripts/wine-prefix maps it), so that setup.exe, the test
# programs and the scenario folders below it have the same Windows paths wherever the checkout lies:
# a case built to reach the installer's 259-character limit reaches it on every machine.
BUILD_DRIVE = "K:"


def winpath(path):
    """The Windows form of a Linux path: below BUILD on the build drive, elsewhere on Wine's drive
    Z:, the Linux root."""
    path = os.path.abspath(path)
    if path == BUILD:
        return BUILD_DRIVE + "\\"
    if path.startswith(BUILD + os.sep):
        return BUILD_DRIVE + path[len(BUILD):].replace(os.sep, "\\")
    return "Z:" + path.replace(os.sep, "\\")


def command(program, *params):
    """A command line: the program's Windows path in double quotes, then the parameters."""
    return " ".join(['"%s"' % winpath(program)] + list(params))


def one_line(text):
    """A text as the robot compares and prints it: line breaks as \\n, tabs as \\t."""
    text = text.replace("\r\n", "\n").replace("\r", "\n")
    return text.replace("\n", "\\n").replace("\t", "\\t")


def run_robot(script, cwd, timeout=120, env=None, launch=None):
    """Runs the robot on the script text in the directory cwd, which the started program
    inherits as its current directory. env: the environment of the run (a PrivatePrefix's env
    to run in that prefix; kxextract.wine_env for a time zone or a Linux user). launch: the
    command that starts the robot, when not this build's under scripts/wine-run (as another
    Linux user: kxextract.LinuxUser.robot). Returns (robot exit code, robot output)."""
    # Files, not pipes: Wine's helper processes (services.exe and the like) that a wine start
    # launches inherit its standard handles and keep a pipe open long after the robot ended.
    with tempfile.TemporaryFile() as script_file, tempfile.TemporaryFile() as output:
        script_file.write(script.encode(ENCODING))
        script_file.seek(0)
        code = subprocess.run((launch or [WINE_RUN, ROBOT]) + ["-"], stdin=script_file, stdout=output,
                              stderr=subprocess.STDOUT, cwd=cwd, timeout=timeout, env=env).returncode
        output.seek(0)
        return code, output.read().decode(ENCODING)


WINE_DIR = os.environ.get("KX_WINE_DIR") or os.path.join(SOURCE, "build", "wine")


class PrivatePrefix:
    """A Wine prefix of one test's own, copied from the template prefix, for scenarios that change
    prefix-wide state (HKCR keys, shell folders, DPI, the registry's COMSPEC) while other
    scenarios run in parallel. It has a persistent wineserver until close(), which also removes
    it. Pass .env to run_robot (or drive) to run there; .drive_c is its drive C: on Linux."""

    def __init__(self, name):
        base = os.path.join(WINE_DIR, "private")
        os.makedirs(base, exist_ok=True)
        self.path = tempfile.mkdtemp(prefix=name + "-", dir=base)
        os.rmdir(self.path)  # wine-prefix copies the template to a path that does not exist yet
        self.env = dict(os.environ, KX_WINEPREFIX=self.path)
        self.drive_c = os.path.join(self.path, "drive_c")
        self._shell('"%s/scripts/wine-prefix"' % SOURCE)
        self._shell("wineserver -p")
        # The first program starts Wine's background processes; let it be one nobody waits on.
        self._shell("wine cmd /c exit </dev/null >/dev/null 2>&1")

    def _shell(self, command, check=True):
        """Runs a shell command with the project's Wine settings, in this prefix."""
        subprocess.run(["bash", "-c", 'source "%s/scripts/wine-env.sh" && %s' % (SOURCE, command)],
                       env=self.env, check=check, timeout=120)

    def wine(self, *args, check=True):
        """Runs a Windows program (reg, cmd or one of the build) in this prefix; returns its
        completed process with the output as text."""
        return subprocess.run([WINE_RUN] + list(args), env=self.env, check=check, timeout=120,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              encoding=ENCODING)

    def reg_add(self, key, name=None, value="", kind="REG_SZ"):
        """Writes one registry value (name None: the key's default value)."""
        args = ["reg", "add", key]
        args += ["/ve"] if name is None else ["/v", name]
        self.wine(*(args + ["/t", kind, "/d", str(value), "/f"]))

    def reg_delete(self, key, name=None):
        args = ["reg", "delete", key, "/f"]
        if name is not None:
            args[3:3] = ["/v", name]
        self.wine(*args, check=False)

    def close(self):
        self._shell("wineserver -k", check=False)
        shutil.rmtree(self.path, ignore_errors=True)


def tree(root):
    """Every file below root: {relative path with "/": content bytes}."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, root).replace(os.sep, "/")] = read_bytes(path)
    return files


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    """A file the installer wrote, as text with its CR LF line ends kept."""
    return read_bytes(path).decode(ENCODING)


# A tmpfs counts its room in whole pages of this size.
PAGE = 4096


def pages(data):
    """The pages a file of these bytes takes on a tmpfs (an empty file, like a folder, takes none)."""
    return -(-len(data) // PAGE)


def new_short_dir(parent):
    """A new empty folder (mode 700) in parent, named with 8 random capitals and digits: a valid
    8.3 name (see ScenarioTest.fresh_dir)."""
    while True:
        path = os.path.join(parent, "".join(random.choices(string.ascii_uppercase + string.digits, k=8)))
        try:
            os.mkdir(path, 0o700)
            return path
        except FileExistsError:
            continue


LOG_LINE = re.compile(r"^ {0,4}\d+\.\d{3}  (.*)$")


def log_events(path):
    """The events of a log that setup.exe or Uninstall.exe wrote (/log=): each line's text without
    its time. Every line must have the log's format and end with CR LF."""
    lines = read_text(path).split("\r\n")
    assert lines[-1] == "", "the log ends with CR LF"
    events = []
    for line in lines[:-1]:
        match = LOG_LINE.match(line)
        assert match, "not a log line: %r" % line
        events.append(match.group(1))
    return events


class ScenarioTest(unittest.TestCase):
    """A test case with a fresh directory per test and a robot run that must succeed."""

    maxDiff = None

    def fresh_dir(self, name="run"):
        """A new empty directory under build/win32/scratch, removed after the test (kept when
        KX_KEEP_SCRATCH is set, and then listed with the test and name in scratch/index.txt).

        Both names are valid 8.3 names (this one 8 random capitals and digits). Every scenario
        makes and removes its folders in scratch, and Wine's GetShortPathNameA, which finds a long
        name's hashed short form by reading the whole folder around it, now and then fails with
        error 2 while that folder's entries come and go (1 call in 600 to 1,200 in a measurement);
        an 8.3 name is kept as it is, with no such look-up, so the short form of a path in a
        fresh directory does not depend on what other scenarios do meanwhile."""
        os.makedirs(SCRATCH, exist_ok=True)
        path = new_short_dir(SCRATCH)
        if os.environ.get("KX_KEEP_SCRATCH"):
            with open(os.path.join(SCRATCH, "index.txt"), "a") as index:
                index.write("%s  %s %s\n" % (os.path.basename(path), self.id(), name))
        else:
            self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def small_disk(self, folder, free_pages, room=16):
        """Mounts a tmpfs on the empty folder, unmounted after the test, and fills it with a file
        so that exactly free_pages pages are left; removing that file (the path returned) makes
        room pages more. Mounting needs root: the test is skipped without it, and fails when root
        cannot mount."""
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        size = (free_pages + room) * PAGE
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0777" % size, "tmpfs", folder],
                                 capture_output=True, text=True)
        self.assertEqual(mounted.returncode, 0, "cannot mount a tmpfs: " + mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        # Fill it, then give the free pages back.
        filler = os.path.join(folder, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            try:
                while os.write(fd, b"\0" * PAGE) == PAGE:
                    pass
            except OSError:
                pass
            os.ftruncate(fd, os.fstat(fd).st_size // PAGE * PAGE - free_pages * PAGE)
        finally:
            os.close(fd)
        st = os.statvfs(folder)
        self.assertEqual(st.f_bavail * st.f_frsize, free_pages * PAGE, "free space on the tmpfs")
        return filler

    def private_prefix(self, name=None):
        """A PrivatePrefix for this test, closed and removed after it."""
        prefix = PrivatePrefix(name or self.id().split(".")[-1])
        self.addCleanup(prefix.close)
        return prefix

    def run_all(self, scripts, workers=8, env=None):
        """Runs the robot on each script at once, each in a fresh directory; returns
        [(robot exit code, output, directory)] in the order of the scripts. For tables of cases
        that spend their time waiting."""
        def run(script):
            folder = self.fresh_dir()
            return run_robot(script, folder, env=env) + (folder,)
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            return list(pool.map(run, scripts))

    def drive(self, script, cwd=None, env=None):
        """Runs the robot (in a fresh directory unless cwd is given; in the prefix of env, a
        PrivatePrefix's, when given); fails the test with the robot's report unless every step
        passed. Returns the robot's output."""
        code, output = run_robot(script, cwd or self.fresh_dir(), env=env)
        self.assertEqual(code, 0, "robot failed:\n--- script\n%s--- robot\n%s" % (script, output))
        return output
