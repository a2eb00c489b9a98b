"""The wizard's frame: Cancel on any page ends the run with exit code 0 and creates nothing; Next and
Back lead through the four pages with the buttons each page shows; Finish installs; the headings of
the welcome and ready pages use a bold 12-point font at the screen's DPI."""
import os
import re
import subprocess
import unittest

import kxwine
import kxwizard as wz
from kxwizard import boxes, cancel, page, start

TITLEFONT_PROBE = os.path.join(kxwine.BUILD, "tests", "wine", "titlefont_probe.exe")

# Leaving the example-projects page with no box checked shows no warning whatever detection found.
NO_SETS = boxes(())


class Frame(kxwine.ScenarioTest):
    def test_cancel_on_each_page_creates_nothing(self):
        # A prefix of its own: nothing else creates the default folders there.
        prefix = self.private_prefix()
        to_examples = page("welcome") + "wizard next\n" + page("directories") + "wizard next\n" + page("examples")
        scripts = {
            "welcome": page("welcome"),
            "directories": page("welcome") + "wizard next\n" + page("directories"),
            "examples": to_examples,
            "ready": to_examples + NO_SETS + "wizard next\n" + page("ready"),
            "examples after ready": to_examples + NO_SETS + "wizard next\n" + page("ready") + "wizard back\n" +
                                    page("examples"),
        }
        cases = [(start() + steps + cancel(0), self.fresh_dir()) for steps in scripts.values()]
        wz.run_in(self, cases, env=prefix.env)
        for name, (_, folder) in zip(scripts, cases):
            with self.subTest(cancelled_on=name):
                self.assertEqual(os.listdir(folder), [])
        for path in wz.prefix_default_dirs(prefix.drive_c):
            self.assertFalse(os.path.exists(path), path)

    def test_next_and_back_through_the_pages_then_finish(self):
        # Next, Next, Back, Back, Next, Next, Next, Finish: the installation runs.
        root = self.fresh_dir()
        kit = os.path.join(root, "Kit")
        steps = (start() + page("welcome") + "wizard next\n" + page("directories") +
                 wz.directories(kxwine.winpath(kit), kxwine.winpath(os.path.join(root, "Menu"))) +
                 "wizard next\n" + page("examples") + NO_SETS + "wizard back\n" + page("directories") +
                 "wizard back\n" + page("welcome") + "wizard next\n" + page("directories") + "wizard next\n" +
                 page("examples") + "wizard next\n" + page("ready") + "wizard finish\n" +
                 wz.message("Norvale Kestrix Installation Complete") + "exit 0\n")
        self.drive(steps, root)
        # No example set chosen: the files outside the example folders only.
        expected = {path for path in kxwine.tree(kxwine.CONTENT) if not path.startswith("Demo")}
        written = {path for path in kxwine.tree(kit) if "/" in path}
        self.assertEqual(written, expected)


def probe_fonts(env=None):
    """The probe's report: {"LOGPIXELSY": dpi, page: {field: value}}."""
    result = subprocess.run([kxwine.WINE_RUN, TITLEFONT_PROBE], capture_output=True, text=True, timeout=60,
                            env=env, stdin=subprocess.DEVNULL, encoding=kxwine.ENCODING)
    report = {}
    for line in result.stdout.splitlines():
        if line.startswith("LOGPIXELSY"):
            report["LOGPIXELSY"] = int(line.split()[1])
        elif line.startswith("RunWizard"):
            report["RunWizard"] = int(line.split()[1])
        else:
            m = re.match(r"(\w+) height (-?\d+) weight (\d+) face (.*) rendered-height (\d+) rendered-weight (\d+)$",
                         line)
            if m:
                report[m.group(1)] = {"height": int(m.group(2)), "weight": int(m.group(3)), "face": m.group(4),
                                      "rendered-weight": int(m.group(6))}
    return result.returncode, result.stdout, report


class TitleFont(kxwine.ScenarioTest):
    def check(self, env, dpi, height):
        code, output, report = probe_fonts(env)
        self.assertEqual(code, 0, output)
        self.assertEqual(report.get("LOGPIXELSY"), dpi, output)
        for name in ("welcome", "ready"):
            with self.subTest(dpi=dpi, page=name):
                font = report[name]
                self.assertEqual((font["height"], font["weight"], font["face"]), (height, 700, "Verdana Bold"))
                self.assertGreaterEqual(font["rendered-weight"], 700, "rendered bold")
        # The middle pages keep the dialog font.
        self.assertLess(report["directories"]["rendered-weight"], 700, output)
        self.assertNotEqual(report["directories"]["face"], "Verdana Bold", output)
        self.assertEqual(report.get("RunWizard"), 0, output)

    def test_bold_12_point_at_96_and_120_dpi(self):
        self.check(None, 96, -16)
        prefix = self.private_prefix()
        prefix.reg_add("HKCU\\Control Panel\\Desktop", "LogPixels", 120, "REG_DWORD")
        self.check(prefix.env, 120, -20)


if __name__ == "__main__":
    unittest.main()
