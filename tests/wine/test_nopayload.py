"""An installer without its payload resource: each failing lookup step is reported, in order, before
the command line is judged; after OK the run goes on without a payload (nothing is written), and
Cancel in any of the boxes ends it with exit code 1."""
import os
import unittest

import kxwine

SETUP = os.path.join(kxwine.BUILD, "setup_nopayload.exe")
CAPTION = "Norvale Kestrix Installation"
LOOKUP = [
    "Unable to locate compressed file data resource",
    "Unable to load compressed file data resource",
    "Unable to lock compressed file data resource",
]


def box(text, answer):
    return "window %s\nexpect 65535 = %s\npress %s\ngone\n" % (CAPTION, text, answer)


class MissingPayload(kxwine.ScenarioTest):
    def test_lookup_messages(self):
        ok_all = "".join(box(text, "OK") for text in LOOKUP)
        cases = [
            # (parameters, the boxes and their answers, exit code)
            (["/quick"], ok_all, 0),
            (["/bogus"], ok_all + box("Invalid command line parameter", "OK"), 1),
            (["/quick"], box(LOOKUP[0], "Cancel"), 1),
            (["/quick"], box(LOOKUP[0], "OK") + box(LOOKUP[1], "Cancel"), 1),
            (["/quick"], box(LOOKUP[0], "OK") + box(LOOKUP[1], "OK") + box(LOOKUP[2], "Cancel"), 1),
        ]
        scripts = ["start %s\n%sexit %d\n" % (kxwine.command(SETUP, *params), boxes, code)
                   for params, boxes, code in cases]
        for (params, _, code), (robot_code, output, folder) in zip(cases, self.run_all(scripts)):
            with self.subTest(params=params, code=code):
                self.assertEqual(robot_code, 0, output)
                self.assertEqual(kxwine.tree(folder), {}, "nothing is written without a payload")


if __name__ == "__main__":
    unittest.main()
