"""The environment batch files and the command-prompt shortcuts as Wine's cmd runs them, in
installation folders whose names cmd would not take literally (& ^ % and brackets) or that hold
letters outside the ASCII range. The runs use the C.UTF-8 locale (ANSI code page 1252, OEM 437),
in which Linux can hold such names."""
import os

import kxstartmenu as sm
import kxwine
from kxstartmenu import install_script, probe

CMD = "C:\\windows\\system32\\cmd.exe"
ENV = dict(os.environ, LC_ALL="C.UTF-8")

# Run in the installation folder: calls the batch file by its relative name (so this file holds
# no special character of its own) and writes what the prompt would have into vars.txt beside it.
CHECK = ("@echo off\r\n"
         "call VarsVC.bat\r\n"
         "set BRANTOR> ..\\vars.txt\r\n"
         "set PATH>> ..\\vars.txt\r\n"
         "if exist \"%BRANTOR%\\Bin\\Target.cfg\" echo Target.cfg found>> ..\\vars.txt\r\n")


class PromptFolders(kxwine.ScenarioTest):
    def folder(self, name):
        """A fresh run folder with the installation folder name inside, holding Bin\\Target.cfg;
        (Linux path, Windows path)."""
        root = self.fresh_dir()
        install = os.path.join(root, name)
        sm.place(install, ["Bin\\Target.cfg"])
        with open(os.path.join(root, "check.bat"), "wb") as f:
            f.write(CHECK.encode("ascii"))
        return root, install, kxwine.winpath(install)

    def run_cmd(self, command_line, cwd):
        code, log = kxwine.run_robot("timeout 30\ndir %s\nstart %s\nexit 0\n" % (cwd, command_line),
                                     os.path.dirname(kxwine.ROBOT), env=ENV)
        return code, log

    def prompt_variables(self, root, install_win):
        """Runs check.bat in the installation folder: the lines of vars.txt (Wine's cmd writes a
        redirected output in the ANSI code page)."""
        code, log = self.run_cmd('%s /c "%s"' % (CMD, kxwine.winpath(os.path.join(root, "check.bat"))),
                                 install_win)
        self.assertEqual(code, 0, log)
        with open(os.path.join(root, "vars.txt"), "rb") as f:
            return f.read().decode("cp1252").splitlines()

    def test_folders_cmd_would_not_take_literally(self):
        # Each folder's batch file is run through its example shortcut's own arguments (/k made
        # /c, so that cmd ends) and through check.bat, which reads the variables back.
        cases = [
            # (folder name, the batch file's lines 2 and 3 in cmd's quoted form)
            ("R&D", True),
            ("A(1)^B", True),
            ("Tools (x86)", True),  # the shortcut needs two quotes too
            ("Übung", False),
            ("x!y", False),
        ]
        for name, quoted in cases:
            with self.subTest(folder=name):
                root, install, I = self.folder(name)
                bc = I + "\\BC5\\BIN"
                menu = os.path.join(root, "Menu")
                steps = probe("InstallDir=" + I, "MenuDir=" + kxwine.winpath(menu), "ComSpec=" + CMD,
                              "ShortInstallDir=" + I, "BorlandOffPath=1", "BorlandToolPath=%s\\bcc32.exe" % bc,
                              "batch=vc", "batch=bc", "cmdline=vc")
                os.makedirs(menu)
                code, log = kxwine.run_robot(steps + "exit 0\n", root, env=ENV)
                self.assertEqual(code, 0, log)
                oem = I.encode("cp437")
                if quoted:
                    env_lines = b'SET "BRANTOR=' + oem + b'"\r\nSET "PATH=%BRANTOR%\\Bin;%PATH%"\r\n'
                    tool_line = b'SET "PATH=' + oem + b'\\BC5\\BIN;%PATH%"\r\n'
                else:
                    env_lines = b"SET BRANTOR=" + oem + b"\r\nSET PATH=%BRANTOR%\\Bin;%PATH%\r\n"
                    tool_line = b"SET PATH=" + oem + b"\\BC5\\BIN;%PATH%\r\n"
                self.assertEqual(kxwine.read_bytes(os.path.join(install, "VarsVC.bat")), env_lines)
                self.assertEqual(kxwine.read_bytes(os.path.join(install, "VarsBC.bat")), tool_line + env_lines)

                lines = self.prompt_variables(root, I)
                self.assertEqual(lines[0], "BRANTOR=" + I)
                self.assertTrue(lines[1].startswith("PATH=%s\\Bin;C:\\windows" % I), lines)
                self.assertEqual(lines[-1], "Target.cfg found")

                # The shortcut: cmd finds the batch file (9009: no such command) and runs it.
                link = sm.read_links(menu, ENV)["Visual C++ (Command Line) Demos/Sample.lnk"]
                self.assertEqual(link["path"], CMD)
                self.assertTrue(link["args"].startswith("/k "), link)
                code, log = self.run_cmd("%s /c %s" % (CMD, link["args"][3:]), I)
                self.assertEqual(code, 0, log)
                self.assertTrue(log.rstrip().endswith("exit 0"), log)

    def test_percent_sign(self):
        # A % is doubled, which cmd reads back as one. (Wine's cmd scans an expanded value again
        # for variables, as Windows' does not, so under Wine %BRANTOR% in the PATH line loses the
        # sign: only BRANTOR itself is checked here.)
        root, install, I = self.folder("100%")
        self.drive(probe("InstallDir=" + I, "ShortInstallDir=" + I, "batch=vc") +
                   "exit 0\n", root, env=ENV)
        self.assertEqual(kxwine.read_bytes(os.path.join(install, "VarsVC.bat")),
                         b'SET "BRANTOR=' + I.replace("%", "%%").encode("ascii") +
                         b'"\r\nSET "PATH=%BRANTOR%\\Bin;%PATH%"\r\n')
        self.assertEqual(self.prompt_variables(root, I)[0], "BRANTOR=" + I)

    def test_letter_the_oem_code_page_lacks(self):
        # Code page 437 has no Á and no € (0x80 in 1252, the first byte above ASCII): a whole
        # installation writes the folder's short form, which cmd reads back as written; the
        # shortcuts keep the long one.
        for name in ("Ángel", "€uro"):
            with self.subTest(folder=name):
                root = self.fresh_dir()
                install = os.path.join(root, name)
                menu = os.path.join(root, "Programs", "Norvale Kestrix")
                os.makedirs(os.path.dirname(menu))
                # The Windows path as the robot and the installer speak it: in code page 1252.
                I = kxwine.winpath(install).encode("cp1252").decode(kxwine.ENCODING)
                M = kxwine.winpath(menu)
                code, log = kxwine.run_robot(install_script(I, M, chosen=(205,)), root, env=ENV)
                self.assertEqual(code, 0, log)
                short = sm.short_path(install, ENV)
                self.assertNotEqual(short, I)
                self.assertTrue(short.isascii(), short)
                self.assertEqual(kxwine.read_bytes(os.path.join(install, "VarsVC.bat")),
                                 sm.batch_text(short, 'CALL "<Microsoft Visual C++ BIN Directory>\\VCVARS32.BAT"'))
                links = sm.read_links(menu, ENV)
                self.assertEqual(links["Visual C++ (Command Line) Demos/Sample.lnk"]["args"],
                                 '/k "%s\\VarsVC.bat"' % I)

                sm.place(install, ["Bin\\Target.cfg"])
                with open(os.path.join(root, "check.bat"), "wb") as f:
                    f.write(CHECK.encode("ascii"))
                lines = self.prompt_variables(root, I)
                self.assertEqual(lines[0], "BRANTOR=" + short)
                self.assertEqual(lines[-1], "Target.cfg found")

    def test_tool_paths_with_letters_the_oem_code_page_lacks(self):
        # Tools found off the search path under a folder with Á, which code page 437 lacks: each
        # tool line names the tool by its short form, and cmd runs each tool's batch file and
        # finds Borland's folder on the PATH. Ü has its place in 437, and a blank is no reason
        # for a tool's short form (its lines take the path as it stands): the long path, as before.
        found = {"vc": "VC98\\Bin\\VCVARS32.BAT", "bc": "BC5\\BIN\\bcc32.exe", "wat": "WATCOM\\ENV.BAT"}
        tool_files = {found["vc"]: b"@SET RAN_VC=vc\r\n", found["bc"]: b"x",
                      "BC5\\BIN\\kxbc.bat": b"@SET RAN_BC=bc\r\n", found["wat"]: b"@SET RAN_WAT=wat\r\n"}
        check = ("@echo off\r\n"
                 "call VarsVC.bat\r\n"
                 "call VarsWAT.bat\r\n"
                 "call VarsBC.bat\r\n"
                 "call kxbc.bat\r\n"
                 "echo %RAN_VC% %RAN_WAT% %RAN_BC%> ..\\tools.txt\r\n")
        for name, short_form in [("Álvaro", True), ("Übung", False), ("My Tools", False)]:
            with self.subTest(folder=name):
                root = self.fresh_dir()
                tools, install = os.path.join(root, name), os.path.join(root, "Kit")
                for path, content in tool_files.items():
                    sm.place(tools, [path], content)
                sm.place(install, ["Bin\\Target.cfg"])
                with open(os.path.join(root, "check.bat"), "wb") as f:
                    f.write(check.encode("ascii"))
                T, I = kxwine.winpath(tools), kxwine.winpath(install)
                self.drive(probe("InstallDir=" + I, "ShortInstallDir=" + I,
                                 "VcOffPath=1", "VcVarsPath=%s\\%s" % (T, found["vc"]),
                                 "BorlandOffPath=1", "BorlandToolPath=%s\\%s" % (T, found["bc"]),
                                 "WatcomOffPath=1", "WatcomEnvPath=%s\\%s" % (T, found["wat"]),
                                 "batch=vc", "batch=bc", "batch=wat") + "exit 0\n", root, env=ENV)
                named = {}
                for key, relative in found.items():
                    if short_form:
                        short = sm.short_path(os.path.join(tools, *relative.split("\\")), ENV)
                        self.assertTrue(short.isascii() and name not in short, short)
                        named[key] = short.encode("ascii")
                    else:
                        named[key] = ("%s\\%s" % (T, relative)).encode("cp437")
                env_lines = sm.batch_text(I)
                self.assertEqual(kxwine.read_bytes(os.path.join(install, "VarsVC.bat")),
                                 b'CALL "' + named["vc"] + b'"\r\n' + env_lines)
                self.assertEqual(kxwine.read_bytes(os.path.join(install, "VarsBC.bat")),
                                 b"SET PATH=" + named["bc"].rsplit(b"\\", 1)[0] + b";%PATH%\r\n" + env_lines)
                self.assertEqual(kxwine.read_bytes(os.path.join(install, "VarsWAT.bat")),
                                 b'CALL "' + named["wat"] + b'"\r\n' + env_lines)

                code, log = self.run_cmd('%s /c "%s"' % (CMD, kxwine.winpath(os.path.join(root, "check.bat"))), I)
                self.assertEqual(code, 0, log)
                self.assertEqual(kxwine.read_bytes(os.path.join(root, "tools.txt")), b"vc wat bc\r\n")

        # No short form to take (the file is not there): the bytes stay as they were, with the
        # nearest letter the OEM code page has.
        root = self.fresh_dir()
        I = kxwine.winpath(root)
        vc = I + "\\Álvaro\\VCVARS32.BAT"
        self.drive(probe("InstallDir=" + I, "ShortInstallDir=" + I, "VcOffPath=1", "VcVarsPath=" + vc,
                         "batch=vc") + "exit 0\n", root, env=ENV)
        self.assertEqual(kxwine.read_bytes(os.path.join(root, "VarsVC.bat")),
                         b'CALL "' + vc.replace("Á", "A").encode("ascii") + b'"\r\n' + sm.batch_text(I))


if __name__ == "__main__":
    import unittest
    unittest.main()
