"""The replace question of setup.exe /quick over an existing installation: identical files are kept
without a word; a changed file (of equal or another size) is described with its local last-write
time beside the new file's ReleaseStamp as stored, and kept, replaced, replaced with every later
file, or the run ends."""
import datetime
import os

import kxextract
import kxwine
from kxextract import RELEASE_STAMP, file_line

TZ = "Asia/Kolkata"  # +05:30 all year: the old line must show the file's time converted to it
OLD_TIME = 1308126909  # 2011-06-15 08:35:09 UTC, the time of every file already there
OLD_LOCAL = datetime.datetime(2011, 6, 15, 14, 5, 9)


class ReplaceQuestion(kxwine.ScenarioTest):
    def prepare(self):
        """A folder with every file already there, last written at OLD_TIME; in directory order,
        after at least one untouched file, A differs from its entry in one byte and a later B in
        its size. Returns (folder, {path: bytes there}, A, B)."""
        root = self.fresh_dir()
        entries = kxextract.entries()
        # A: the first non-empty entry that is not the first entry; B: the entry after it.
        a = next(i for i, (_, data) in enumerate(entries) if i > 0 and data)
        b = a + 1
        self.assertLess(b + 1, len(entries), "an identical file must follow B")
        present = dict(entries)
        path_a, path_b = entries[a][0], entries[b][0]
        present[path_a] = bytes([entries[a][1][0] ^ 0x01]) + entries[a][1][1:]
        present[path_b] = entries[b][1] + b"+"
        for path, data in present.items():
            local = kxextract.local_path(root, path)
            os.makedirs(os.path.dirname(local), exist_ok=True)
            with open(local, "wb") as f:
                f.write(data)
            os.utime(local, (OLD_TIME, OLD_TIME))
        return root, present, path_a, path_b

    def question(self, path, present, answer):
        new = dict(kxextract.entries())[path]
        return kxextract.confirm(answer, file_line(path, len(present[path]), OLD_LOCAL),
                                 file_line(path, len(new), RELEASE_STAMP))

    def assert_files(self, root, present, replaced):
        """Replaced files hold their entry and ReleaseStamp; every other file is as it was."""
        stamp = kxextract.local_epoch(RELEASE_STAMP, TZ)
        for path, data in kxextract.entries():
            local = kxextract.local_path(root, path)
            with open(local, "rb") as f:
                now = f.read()
            if path in replaced:
                self.assertEqual((now, os.stat(local).st_mtime), (data, stamp), path + " replaced")
            else:
                self.assertEqual((now, os.stat(local).st_mtime), (present[path], OLD_TIME), path + " kept")

    def test_answers(self):
        paths = [path for path, _ in kxextract.entries()]
        # (case, answers for A and then B, exit code, which files end up replaced)
        cases = [
            ("No keeps both", ["press 101", "press 101"], 0, lambda a, b: set()),
            ("Yes replaces A and B is asked again", ["press 102", "press 101"], 0, lambda a, b: {a}),
            ("Yes twice", ["press 102", "press 102"], 0, lambda a, b: {a, b}),
            # From A on every file is rewritten without a question, the identical ones too.
            ("Yes to All", ["press 103"], 0, lambda a, b: set(paths[paths.index(a):])),
            # Enter answers with the focused button: "No" at first, "Yes" once Tab has moved there.
            ("Enter keeps both", ["key enter", "key enter"], 0, lambda a, b: set()),
            ("Tab and Enter replace A", ["key tab\nexpect focus 102\nexpect default 102\nkey enter", "key enter"],
             0, lambda a, b: {a}),
            ("Abort", ["press 104"], 1, lambda a, b: set()),
            ("Escape", ["key escape"], 1, lambda a, b: set()),
            ("close box", ["close"], 1, lambda a, b: set()),
            ("Alt+F4", ["key alt+f4"], 1, lambda a, b: set()),
        ]
        for case, answers, exit_code, replaced in cases:
            with self.subTest(case):
                root, present, a, b = self.prepare()
                script = kxextract.start()
                for path, answer in zip([a, b], answers):
                    script += self.question(path, present, answer)
                script += "exit %d\n" % exit_code
                code, output = kxwine.run_robot(script, root, env=kxextract.wine_env(TZ))
                self.assertEqual(code, 0, "robot failed:\n--- script\n%s--- robot\n%s" % (script, output))
                self.assert_files(root, present, replaced(a, b))


if __name__ == "__main__":
    import unittest
    unittest.main()
