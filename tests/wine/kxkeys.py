"""Real key events for the scenarios: an X display of the run's own (Xvfb) and a driver that types
what the robot's `xkeys` and `xtype` steps ask for with xdotool, on that display only.

The robot runs its program on a virtual desktop of its own (a script with such a step does), and
that desktop's window is the only window on the display: the keys reach that desktop's active
window, and no window of another test, on another display or desktop, can take them. So these
runs need not run alone."""
import os
import subprocess
import threading
import time

import kxwine

REQUEST = "xkeys.txt"  # written by the robot's xkeys step, removed once typed
FAILURE = "xkeys.failed"
XDOTOOL = "/usr/bin/xdotool"
POLL = 0.02
START_DEADLINE = 20.0  # seconds for Xvfb to show its socket


class Display:
    """An Xvfb on a free display number, stopped by close()."""

    def __init__(self):
        self.process = None
        for number in range(300, 600):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            process = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                        "-noreset"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + START_DEADLINE
            while process.poll() is None and not self._serves(number, process) and time.monotonic() < deadline:
                time.sleep(POLL)
            if process.poll() is None and self._serves(number, process):
                self.process = process
                self.name = ":%d" % number
                return
            # Another server took the number first, or this one did not come up: the next number.
            self._stop(process)
        raise RuntimeError("no Xvfb could be started")

    @staticmethod
    def _serves(number, process):
        """Is the display up, and is it this process's (not a server that took the number first)?"""
        try:
            with open("/tmp/.X%d-lock" % number) as f:
                owner = int(f.read().strip())
        except (OSError, ValueError):
            return False
        return owner == process.pid and os.path.exists("/tmp/.X11-unix/X%d" % number)

    @staticmethod
    def _stop(process):
        # Terminated, not killed: Xvfb then removes its lock and socket, so the number is free again.
        process.terminate()
        try:
            process.wait(timeout=START_DEADLINE)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def close(self):
        self._stop(self.process)


class KeyDriver:
    """Watches a robot's current directory for key requests and types them on the display; every
    request is answered (typed and removed, or removed with its failure in xkeys.failed)."""

    def __init__(self, folder, display):
        self.folder = folder
        self.display = display
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        request = os.path.join(self.folder, REQUEST)
        while not self.stop.wait(POLL):
            if not os.path.exists(request):
                continue
            with open(request, encoding=kxwine.ENCODING, newline="") as f:
                mode, window, deadline, text = f.read().split("\n", 3)
            failure = self._type(mode, window, int(deadline) / 1000.0, text)
            if failure:
                with open(os.path.join(self.folder, FAILURE), "w", encoding=kxwine.ENCODING) as f:
                    f.write(failure)
            os.remove(request)

    def _xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.display.name)
        return subprocess.run([XDOTOOL] + list(args), env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=30)

    def _type(self, mode, window, deadline, text):
        """Types the request once the X window (a decimal id) has the input focus; "" when done,
        else why not. Without a window manager nobody else makes sure it has: the program asks for
        it, and X at times keeps the focus on a window that is closing (robot.cpp, xkeys)."""
        if mode == "key":
            args = ["key"] + text.split()
        elif mode == "type":
            args = ["type", "--", text]
        else:
            return "unknown request %r" % mode
        try:
            end = time.monotonic() + deadline
            while True:
                focus = self._xdotool("getwindowfocus")
                if focus.returncode == 0 and focus.stdout.strip() == window:
                    break
                if time.monotonic() > end:
                    return "X window %s never had the input focus (last: %s)" % (
                        window, focus.stdout.strip() or focus.stderr.strip())
                self._xdotool("windowfocus", window)
                time.sleep(POLL)
            result = self._xdotool(*args)
        except (OSError, subprocess.TimeoutExpired) as error:
            return str(error)
        return "" if result.returncode == 0 else "xdotool exit %d: %s" % (result.returncode, result.stderr.strip())

    def close(self):
        self.stop.set()
        self.thread.join()


def drive_keys(test, script, cwd=None, env=None):
    """test.drive() of a script with real keys: an X display of the run's own and a key driver
    on it, both ended with the run. Returns the robot's output."""
    folder = cwd or test.fresh_dir()
    display = Display()
    try:
        driver = KeyDriver(folder, display)
        try:
            code, output = kxwine.run_robot(script, folder, env=dict(env or os.environ, DISPLAY=display.name))
        finally:
            driver.close()
    finally:
        display.close()
    test.assertEqual(code, 0, "robot failed:\n--- script\n%s--- robot\n%s" % (script, output))
    return output
