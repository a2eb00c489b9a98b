"""AlertUser's box: caption, OK and Cancel, a warning icon; a 256-character message is shown as it
is, a longer one is replaced by "Internal: Error message too long"; OK returns to the caller
(alert_probe then exits with 7), Cancel ends the process with exit code 1."""
import os
import unittest

import kxwine

PROBE = os.path.join(kxwine.BUILD, "tests", "wine", "alert_probe.exe")
CAPTION = "Norvale Kestrix Installation"
TOO_LONG = "Internal: Error message too long"


def probe_message(length):
    """The message alert_probe formats for a length: the letters a to z over and over, then "|"."""
    return "".join(chr(ord("a") + i % 26) for i in range(length - 1)) + "|"


class AlertBox(kxwine.ScenarioTest):
    def test_message_length_and_answers(self):
        # (message length, text shown, answer, exit code: 7 when AlertUser returned)
        cases = [
            (256, probe_message(256), "press OK", 7),
            (256, probe_message(256), "press Cancel", 1),
            (256, probe_message(256), "key escape", 1),
            (256, probe_message(256), "close", 1),
            (257, TOO_LONG, "press OK", 7),
            (257, TOO_LONG, "press Cancel", 1),
        ]
        script = """start %s
window %s
expect 65535 = %s
expect 1 = OK
expect 2 = Cancel
expect 1088 icon
%s
exit %d
"""
        results = self.run_all([script % (kxwine.command(PROBE, str(length)), CAPTION, shown, answer, code)
                                for length, shown, answer, code in cases])
        for (length, _, answer, _), (robot_code, output, _) in zip(cases, results):
            with self.subTest(length=length, answer=answer):
                self.assertEqual(robot_code, 0, output)
                # Only the two buttons, and the one box: "exit" fails on any further window.
                self.assertEqual(output.count('window "%s"' % CAPTION), 1)
                self.assertEqual(output.count(" Button "), 2, output)


if __name__ == "__main__":
    unittest.main()
