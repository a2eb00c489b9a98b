#!/usr/bin/env python3
"""setup.exe (and Uninstall.exe) must run on a clean Windows: every DLL it imports is one of the
system set.
Usage: check_imports.py OBJDUMP setup.exe"""
import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll", "ole32.dll",
               "advapi32.dll", "version.dll", "msvcrt.dll"}


def imported_dlls(objdump, exe):
    listing = subprocess.run([objdump, "-p", exe], check=True, stdout=subprocess.PIPE, text=True).stdout
    return [name.lower() for name in re.findall(r"^\s*DLL Name:\s*(\S+)", listing, re.MULTILINE)]


def main():
    objdump, exe = sys.argv[1:3]
    dlls = imported_dlls(objdump, exe)
    print("%s imports: %s" % (exe, " ".join(dlls)))
    if "kernel32.dll" not in dlls:
        print("FAILED: no kernel32.dll among the imports: the import table was not read")
        return 1
    foreign = sorted(set(dlls) - SYSTEM_DLLS)
    if foreign:
        print("FAILED: imports outside the system set: %s" % " ".join(foreign))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
