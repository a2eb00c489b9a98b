"""The command line: "/quick" as the first parameter (any letter case, in double quotes, with further
words, after an unquoted program path with blanks) installs every file into the current directory
and exits with 0; any other first parameter is refused with exit code 1 and writes nothing."""
import os
import shutil
import unittest

import kxwine

CAPTION = "Norvale Kestrix Installation"


def refused(answer):
    return """window %s
expect 65535 = Invalid command line parameter
expect 1 = OK
expect 2 = Cancel
press %s
exit 1
""" % (CAPTION, answer)


class CommandLine(kxwine.ScenarioTest):
    def assert_quick_install(self, folder):
        content = kxwine.tree(kxwine.CONTENT)
        self.assertTrue(content, "content/ is empty")
        written = kxwine.tree(folder)
        self.assertEqual(sorted(written), sorted(content), "the files written")
        self.assertEqual(written, content)

    def test_other_first_parameters_are_refused(self):
        # Only blanks separate the parameters: a tab before /quick belongs to it.
        params = ["/bogus", "-quick", "quick", "/quic", "/quick/", "/quick\"", '"/quick "', '"-quick" /quick',
                  "\t/quick"]
        cases = [(param, answer) for param in params for answer in ("OK", "Cancel")]
        results = self.run_all(["start %s\n" % kxwine.command(kxwine.SETUP, param) + refused(answer)
                                for param, answer in cases])
        for (param, answer), (code, output, folder) in zip(cases, results):
            with self.subTest(param=param, answer=answer):
                self.assertEqual(code, 0, output)
                self.assertEqual(os.listdir(folder), [])

    def test_quick_parameter(self):
        params = ["/quick", "/QUICK", "/Quick", '"/quick"', "/quick extra words", '"/quick"extra', "   /quick   "]
        results = self.run_all(["start %s\nexit 0\n" % kxwine.command(kxwine.SETUP, param) for param in params])
        for param, (code, output, folder) in zip(params, results):
            with self.subTest(param=param):
                self.assertEqual(code, 0, output)
                self.assert_quick_install(folder)

    def test_program_path_with_blanks(self):
        # The program path (blanks in it) stands unquoted at the start of the line. Wine would put
        # it in double quotes unless CreateProcessA is given the program: the "program" step.
        # GetModuleFileNameA then reads the path as given, but with the letter case the file
        # system has for every part except the drive letter.
        folder = os.path.join(self.fresh_dir("program"), "Kestrix Setup Folder")
        os.mkdir(folder)
        program = kxwine.winpath(os.path.join(folder, "setup.exe"))
        shutil.copyfile(kxwine.SETUP, os.path.join(folder, "setup.exe"))
        cases = [
            (program + " /quick", True),
            ('"%s" /quick' % program, True),
            # Compared byte for byte with the module file name: in other letters the path is
            # split at its blanks and "Setup" is the parameter.
            (program.replace("Kestrix Setup Folder", "KESTRIX SETUP FOLDER") + " /quick", False),
        ]
        for line, quick in cases:
            with self.subTest(line=line):
                target = self.fresh_dir()
                steps = "exit 0\n" if quick else refused("OK")
                self.drive("program %s\nstart %s\n%s" % (program, line, steps), target)
                if quick:
                    self.assert_quick_install(target)
                else:
                    self.assertEqual(os.listdir(target), [])

    def test_no_parameter_is_the_interactive_run(self):
        # The wizard opens; cancelled, it ends the run with exit code 0 and nothing written.
        for line in [kxwine.command(kxwine.SETUP), kxwine.command(kxwine.SETUP) + "   "]:
            with self.subTest(line=line):
                folder = self.fresh_dir()
                self.drive("start %s\nwindow %s\nexpect 101 = Welcome to the Norvale Kestrix Installation\n"
                           "wizard cancel\nexit 0\n" % (line, CAPTION), folder)
                self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()
