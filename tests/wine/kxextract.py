"""Helpers of the extraction scenarios (test_extract_*.py): the archive's entries as content/ defines
them, the ReleaseStamp time in a time zone, the Windows file times of a folder, the robot steps
that answer the replace question and the message boxes, and the environment of a run under a
given TZ or Linux user (the robot itself runs through kxwine.run_robot).
"""
import contextlib
import datetime
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import zoneinfo

import kxwine

# The generator of the damaged payloads, for their names, sizes and contents.
sys.path.insert(0, os.path.join(kxwine.SOURCE, "payload", "tests"))
import make_damaged_payload as damaged_payload  # noqa: E402

FILETIMES = os.path.join(kxwine.BUILD, "testbin", "kx_filetimes.exe")
HOLDFILE = os.path.join(kxwine.BUILD, "testbin", "kx_holdfile.exe")
# setup.exe with a payload whose stored CRC of one entry is wrong; the build chooses the entry from
# content/ and names it in badcrc/entry.txt (extract/CMakeLists.txt).
BADCRC_SETUP = os.path.join(kxwine.BUILD, "setup_badcrc.exe")
with open(os.path.join(kxwine.BUILD, "extract", "badcrc", "entry.txt")) as _entry:
    BADCRC_ENTRY = _entry.read().strip().replace("/", "\\")
# setup.exe over damaged payloads of FileCount entries (payload/tests/make_damaged_payload.py):
# "Outside.txt" names data beyond the image and "Inside01.txt" on are sound; the image ends inside
# the middle entry after "Sound01.txt" on; the sound entries "Inside00.txt" on behind method 2.
OUTSIDE_SETUP = os.path.join(kxwine.BUILD, "setup_outside.exe")
CUT_SETUP = os.path.join(kxwine.BUILD, "setup_cut.exe")
METHOD_SETUP = os.path.join(kxwine.BUILD, "setup_method.exe")

ALERT = "Norvale Kestrix Installation"
CONFIRM = "Norvale Kestrix Replace File"

# ReleaseStamp: DOS date 0x2821, time 0x18E0, read as local time.
RELEASE_STAMP = datetime.datetime(2000, 1, 1, 3, 7, 0)

# Time zones without daylight saving time, so that the platform's conversion with the current
# bias and the historical offset of 2000 agree whenever the tests run.
TIME_ZONES = ("UTC", "Asia/Kolkata")

# Windows counts 100-ns units from 1601-01-01 UTC.
EPOCH_AS_FILETIME = 116444736000000000


def file_count():
    """FileCount as the build generated it (payload_info.h): the number of entries packed."""
    with open(os.path.join(kxwine.BUILD, "generated", "payload_info.h")) as f:
        return int(re.search(r"FileCount\s*=\s*(\d+)", f.read()).group(1))


def entries():
    """[(archive path with backslashes, bytes)] in directory order: sorted by the path's bytes."""
    files = kxwine.tree(kxwine.CONTENT)
    listed = [(path.replace("/", "\\"), data) for path, data in files.items()]
    return sorted(listed, key=lambda entry: entry[0].encode(kxwine.ENCODING))


def local_path(root, archive_path):
    return os.path.join(root, *archive_path.split("\\"))


def local_epoch(moment, tz):
    """Seconds since 1970 of a naive local time in time zone tz."""
    return int(moment.replace(tzinfo=zoneinfo.ZoneInfo(tz)).timestamp())


def as_filetime(epoch):
    return epoch * 10000000 + EPOCH_AS_FILETIME


def wine_date_time(moment):
    """A date and time as GetDateFormatA and GetTimeFormatA print them in Wine's default
    locale (English, United States; observed): "6/15/2011 2:05:09 PM"."""
    hour = moment.hour % 12 or 12
    return "%d/%d/%d %d:%02d:%02d %s" % (moment.month, moment.day, moment.year, hour, moment.minute,
                                        moment.second, "AM" if moment.hour < 12 else "PM")


def file_line(path, size, moment):
    """A line of the replace question: "path size bytes date time"."""
    return "%s %d bytes %s" % (path, size, wine_date_time(moment))


@contextlib.contextmanager
def held_open(path, cwd=None):
    """Another Windows process holds the file (a Windows path, relative to cwd when given) open
    for writing with share mode 0 while the block runs."""
    holder = subprocess.Popen([kxwine.WINE_RUN, HOLDFILE, path], cwd=cwd, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=wine_env())
    try:
        answer = holder.stdout.readline().decode().strip()
        if answer != "held":
            raise AssertionError("the file was not held open: %r" % answer)
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)
        holder.stdout.close()


def wine_env(tz="UTC", user=None):
    """The environment of a run in time zone tz, as the Linux user when given (a LinuxUser)."""
    # The locale is pinned so that the date and time formats are the observed ones.
    env = dict(os.environ, TZ=tz, LC_ALL="C.UTF-8")
    return user.env(env) if user is not None else env


def run_wine(args, cwd, tz="UTC", stdin=None, timeout=120, user=None):
    """Runs a Windows program of the build (args[0]) under Wine; returns (exit code, output)."""
    command = [kxwine.WINE_RUN] + list(args)
    if user is not None:
        command = user.wrap([user.wine_run, user.program(args[0])] + list(args[1:]))
    env = wine_env(tz, user)
    result = subprocess.run(command, input=stdin, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=timeout)
    return result.returncode, result.stdout.decode(kxwine.ENCODING)


def file_times(root, tz="UTC", user=None):
    """{archive path: (creation, last access, last write)} as Windows reports them, in 100-ns
    units since 1601 (UTC)."""
    code, output = run_wine([FILETIMES, kxwine.winpath(root)], root, tz, user=user)
    if code != 0:
        raise AssertionError("kx_filetimes failed (%d):\n%s" % (code, output))
    times = {}
    for line in output.splitlines():
        path, created, accessed, written = line.split("\t")
        times[path] = (int(created), int(accessed), int(written))
    return times


# ---------------------------------------------------------------------------------------------
# Robot steps.

def start(setup=None):
    return "timeout 20\nstart %s\n" % kxwine.command(setup or kxwine.SETUP, "/quick")


def confirm(answer, old=None, new=None):
    """The replace question, checked (its two lines, when given, the focus on "No", which is the
    default push button) and answered: "press 101".."press 104", "key enter", "key escape",
    "key alt+f4", "close"."""
    steps = "window %s\n" % CONFIRM
    if old is not None:
        steps += "expect 106 = %s\n" % old
    if new is not None:
        steps += "expect 108 = %s\n" % new
    steps += "expect focus 101\nexpect default 101\n%s\ngone\n" % answer
    return steps


def alert(text, ok=True):
    """A message box with exactly this text, answered with OK (1) or Cancel (2)."""
    return "window %s\nexpect 65535 = %s\npress %d\ngone\n" % (ALERT, text, 1 if ok else 2)


# ---------------------------------------------------------------------------------------------
# An unprivileged Linux user with a Wine prefix of its own (Wine, run as root, lets a write to a
# read-only file through).
#
# The user may not enter the checkout at all (below a folder of mode 700, as /root or a home folder
# is), so everything its Wine reaches lives in a place of its own outside the checkout, made for
# one test and removed after it: its prefix, the Wine scripts, copies of the build's programs that
# it runs, at the same paths below a build folder of its own, which its prefix maps as the build
# drive (so setup.exe is K:\setup.exe there too), and the scenario folders below that.

TEST_USER = "kxtest"
WINE_SCRIPTS = ("wine-run", "wine-env.sh", "wine-prefix")


class LinuxUser:
    def __init__(self, name, place):
        """The user name with its place, a folder outside the checkout that the user owns."""
        self.name = name
        entry = pwd.getpwnam(name)
        self.uid, self.gid, self.home = entry.pw_uid, entry.pw_gid, entry.pw_dir
        self.place = place
        self.build = os.path.join(place, "build")
        self.wine_dir = os.path.join(place, "wine")
        self.prefix = os.path.join(self.wine_dir, "prefix")
        self.wine_run = os.path.join(place, "scripts", "wine-run")

    def wrap(self, command):
        return self.run_as() + command

    def run_as(self):
        """The command prefix that runs a command as this user."""
        return ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid, "--init-groups", "--"]

    def env(self, env):
        env = dict(env, HOME=self.home, USER=self.name, LOGNAME=self.name, KX_WINEPREFIX=self.prefix,
                   KX_BUILD=self.build, KX_WINE_DIR=self.wine_dir)
        env.pop("XAUTHORITY", None)
        return env

    def give(self, path):
        """Hands a folder and everything in it to the user."""
        for folder, dirs, files in os.walk(path):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.lchown(name, self.uid, self.gid)

    def can_enter(self, path):
        """Whether the user can enter and write to the folder path, as the kernel sees it."""
        return subprocess.run(self.wrap(["test", "-x", path, "-a", "-w", path]), cwd="/").returncode == 0

    def program(self, path):
        """The user's copy of a program of the build (a path below kxwine.BUILD), made when missing."""
        copy = os.path.join(self.build, os.path.relpath(path, kxwine.BUILD))
        if not os.path.exists(copy):
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            shutil.copy2(path, copy)
            self.give(os.path.join(self.build, os.path.relpath(path, kxwine.BUILD).split(os.sep)[0]))
        return copy

    def robot(self):
        """The command that runs the robot as the user (kxwine.run_robot's launch)."""
        return self.wrap([self.wine_run, self.program(kxwine.ROBOT)])

    def fresh_dir(self):
        """A new empty scenario folder of the user's, with an 8.3 name as ScenarioTest.fresh_dir's."""
        scratch = os.path.join(self.build, "scratch")
        os.makedirs(scratch, exist_ok=True)
        os.chown(scratch, self.uid, self.gid)
        path = kxwine.new_short_dir(scratch)
        os.chown(path, self.uid, self.gid)
        return path

    def start_wine(self):
        """A persistent server of the user's own, and Wine's background processes started by a
        program whose standard handles nobody waits on (they keep them until the server ends)."""
        env = self.env(wine_env())
        env["WINEPREFIX"] = self.prefix
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.place)
        subprocess.run(self.wrap(["wineserver", "-p"]), env=env, check=True, **quiet)
        subprocess.run(self.wrap(["wine", "cmd", "/c", "exit"]), env=env, timeout=120, **quiet)

    def stop_wine(self):
        env = self.env(dict(os.environ, WINEPREFIX=self.prefix))
        subprocess.run(self.wrap(["wineserver", "-k"]), env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, cwd=self.place)


def unprivileged_user(test):
    """The test user (created when missing) with a place of its own outside the checkout for this
    test: a copy of the template prefix, the Wine scripts and a build folder. The place is the
    first of the user's home and the temporary folder that the user can enter; the test is
    skipped without root (which setpriv needs) or where the user can enter neither."""
    if os.geteuid() != 0:
        test.skipTest("running Wine as the user %s needs root" % TEST_USER)
    try:
        pwd.getpwnam(TEST_USER)
    except KeyError:
        subprocess.run(["useradd", "--create-home", "--user-group", "--shell", "/bin/sh", TEST_USER], check=True)
    entry = pwd.getpwnam(TEST_USER)
    os.makedirs(entry.pw_dir, exist_ok=True)
    os.chown(entry.pw_dir, entry.pw_uid, entry.pw_gid)
    user = None
    for parent in dict.fromkeys((entry.pw_dir, tempfile.gettempdir(), "/tmp")):
        if not os.path.isdir(parent):
            continue
        place = tempfile.mkdtemp(prefix="kx-wine-", dir=parent)
        os.chown(place, entry.pw_uid, entry.pw_gid)
        candidate = LinuxUser(TEST_USER, place)
        if candidate.can_enter(place):
            user = candidate
            break
        shutil.rmtree(place, ignore_errors=True)
    if user is None:
        test.skipTest("no folder outside the checkout that the user %s can enter (its home, %s)"
                      % (TEST_USER, tempfile.gettempdir()))
    test.addCleanup(shutil.rmtree, user.place, ignore_errors=True)
    scripts = os.path.dirname(user.wine_run)
    os.makedirs(scripts)
    for name in WINE_SCRIPTS:
        shutil.copy2(os.path.join(kxwine.SOURCE, "scripts", name), scripts)
    os.makedirs(user.build)
    os.makedirs(user.wine_dir)
    # The prefix is made by root from the checkout's template, its build drive mapped to the user's
    # build folder.
    subprocess.run([os.path.join(kxwine.SOURCE, "scripts", "wine-prefix")], check=True,
                   env=dict(os.environ, KX_WINEPREFIX=user.prefix, KX_BUILD=user.build))
    # Debian's Wine records its server's temporary folder (root's, in the template) in the
    # prefix; without the record the user's Wine makes a folder of its own.
    with contextlib.suppress(FileNotFoundError):
        os.remove(os.path.join(user.prefix, "wineserver"))
    user.give(user.place)
    return user
