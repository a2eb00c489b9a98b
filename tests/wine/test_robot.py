"""The robot itself, driving the windows of tests/robot/fixture.cpp: every kind of step, and the
failures it must report instead of passing."""
import os
import unittest

import kxwine

FIXTURE = os.path.join(kxwine.BUILD, "tests", "robot", "robot_fixture.exe")


def start(mode):
    return "start %s\n" % kxwine.command(FIXTURE, mode)


BOX = start("box") + """window Fixture Box
expect 65535 = line one\\nline two
expect 65535 ~ one\\nline
expect 1088 icon
expect default 1
"""
# A focus step puts the robot's run on a desktop of its own, which costs a desktop start: only the
# scripts about the focus or keys have one.
FOCUS = "expect focus 1\n"
SHORT = "timeout 0.3\n"


class RobotSteps(kxwine.ScenarioTest):
    def test_box_answers(self):
        # (how the box is answered, exit code: the MessageBoxA result); all at once, so that the
        # boxes take the foreground from each other as parallel tests' boxes do
        answers = [("press OK", 1), ("press 2", 2), ("key enter", 1), ("key escape", 2), ("key alt+f4", 2),
                   ("close", 2), ("key space", 1), ("key tab\nexpect focus 2\nkey space", 2)]
        results = self.run_all([BOX + FOCUS + "%s\ngone\nexit %d\n" % answer for answer in answers])
        for (answer, code), (robot_code, output, _) in zip(answers, results):
            with self.subTest(answer):
                self.assertEqual(robot_code, 0, output)
                self.assertIn('65535 Static "line one\\nline two"', output)
                self.assertIn("exit %d\n" % code, output)

    def test_dialog_controls(self):
        output = self.drive(start("dialog") + """window Fixture Dialog
expect focus 2
expect nodefault
expect 102 = 
settext 102 hello
check 101 on
expect 102 = hello
expect 101 checked
check 101 off
expect 101 unchecked
check 101 on
press OK
exit 13
""")
        self.assertIn('101 Button "&Remember"', output)

    def test_dialog_is_never_a_box(self):
        # "dialog" finds the window that is not a message box; a box has no control 101.
        self.drive(start("dialog") + "dialog Fixture Dialog\nexpect 101 visible\nexpect 1088 absent\n"
                   "expect 101 noicon\nexpect 1088 noicon\npress OK\nexit 10\n")
        self.drive(BOX + "expect 101 absent\npress OK\nexit 1\n")

    def test_wizard_pages(self):
        self.drive(start("wizard") + """window Fixture Page One
page Fixture Page One
expect 201 = First page
expect 0x3023 disabled
check 202 on
wizard next
page Fixture Page Two
expect 201 = Second page
expect 0x3025 visible
wizard back
page Fixture Page One
expect 202 checked
wizard next
page Fixture Page Two
wizard finish
exit 11
""")

    def test_wizard_cancel(self):
        self.drive(start("wizard") + "window Fixture Page One\nwizard cancel\nexit 3\n")

    def test_environment_and_directory(self):
        # The started program inherits the robot's environment and the "dir" step's directory.
        folder = self.fresh_dir("cwd")
        output = self.drive("""dir %s
env KX_PROBE=probe value
start cmd /c "echo %%KX_PROBE%%>seen.txt& cd>>seen.txt"
exit 0
""" % kxwine.winpath(folder))
        self.assertIn("exit 0", output)
        self.assertEqual(kxwine.read_text(os.path.join(folder, "seen.txt")),
                         "probe value\r\n%s\r\n" % kxwine.winpath(folder))

class RobotFailures(kxwine.ScenarioTest):
    """Scripts that must make the robot fail (exit code 1) with a report of the windows."""

    def test_failures(self):
        # (script, what the report must say); SHORT before a step that is to miss its deadline
        cases = [
            (BOX + SHORT + "expect 65535 = line one", 'control 65535 reads "line one\\nline two"'),
            (BOX + SHORT + "expect 65535 ~ three", "expected ~ three"),
            (BOX + SHORT + "expect nodefault", "button 1 has BS_DEFPUSHBUTTON"),
            (BOX + FOCUS + SHORT + "expect focus 2", "the focus is on 1 (Button), not on 2"),
            (BOX + SHORT + "expect default 2", "button 2 is not the default push button"),
            (BOX + SHORT + "expect 65535 icon", "expected icon"),
            (BOX + SHORT + "press Retry", "no control Retry"),
            (BOX + SHORT + "gone", "the current window is still there"),
            (BOX + SHORT + "window Another Box", 'no visible window "Another Box"'),
            (BOX + SHORT + "dialog Fixture Box", 'no visible window "Fixture Box" other than a message box'),
            (BOX + SHORT + "expect 1088 absent", "control 1088 is there"),
            (BOX + SHORT + "expect 1088 noicon", "control 1088 shows an icon"),
            (BOX + "press OK\nexit 2", "the exit code is not 2"),
            (BOX, "the script ended while the program still runs"),
            (start("twice") + "window Fixture Box\npress OK\nexit 0",
             "an unexpected window appeared instead of the exit"),
            # the second box may be up before the exit step begins: it is still not one met (no
            # short deadline: the box is to show up)
            (start("twice") + "window Fixture Box\npress OK\ngone\nexit 0",
             "an unexpected window appeared instead of the exit"),
            (start("wizard") + "window Fixture Page One\n" + SHORT + "page Fixture Page Two",
             'the visible page is not "Fixture Page Two"'),
            (start("none") + "window Fixture Box", "the process has ended with exit code 99"),
            (BOX + "bogus step", "unknown step: bogus"),
            # real keys need the key driver of kxkeys.drive_keys, which this run does not have
            (BOX + SHORT + "xkeys Return", "no driver typed Return"),
            (BOX + "shot Z:\\nowhere\\box.bmp", "cannot write Z:\\nowhere\\box.bmp"),
            # a window, hidden and for half a second only, during a run that is to have none
            (start("flash") + "windowless 0", "a window of the program appeared"),
            (BOX + "windowless 1", "a window of the program appeared"),
            (start("quiet") + "windowless 8", "the exit code is not 8"),
        ]
        results = self.run_all([script + "\n" for script, _ in cases])
        for (script, report), (code, output, _) in zip(cases, results):
            with self.subTest(script.splitlines()[-1]):
                self.assertEqual(code, 1, output)
                self.assertIn(report, output)
                if "exit code" not in report:
                    self.assertIn("windows of process", output)

    def test_windowless_run(self):
        # A program that never has a window passes, watched every millisecond; one whose only
        # window is hidden and short-lived passes the exit step, which looks at visible windows.
        output = self.drive(start("quiet") + "windowless 7\n")
        polls = int(output.split("windowless, ")[1].split(" polls")[0])
        self.assertGreater(polls, 5)  # about one a millisecond, fewer on a loaded machine
        self.drive(start("flash") + "exit 0\n")

    def test_report_lists_every_control(self):
        code, output = kxwine.run_robot(BOX + SHORT + "expect 1 = Yes\n", self.fresh_dir())
        self.assertEqual(code, 1, output)
        for line in ['class #32770 visible', '(current)', '1088 class Static visible',
                     '1 class Button visible style 50030001 "OK"', '2 class Button visible',
                     '65535 class Static visible']:
            self.assertIn(line, output)


if __name__ == "__main__":
    unittest.main()
