"""What Windows and its tools read of setup.exe itself, through their own calls (release_probe.exe):
the version resource with the release's numbers and texts, and the manifest's run level and
Windows versions and its DPI awareness as an activation context made from it gives them."""
import os
import re
import subprocess
import tempfile

import kxwine
from check_resources import SUPPORTED_OS

PROBE = os.path.join(kxwine.BUILD, "tests", "wine", "release_probe.exe")
ACTCTX_RUN_LEVEL_REQUIRE_ADMIN = 3
VOS__WINDOWS32, VFT_APP = 0x4, 1


def release_version():
    """The project's VERSION in the top CMakeLists.txt: the release's one home of its version."""
    with open(os.path.join(kxwine.SOURCE, "CMakeLists.txt")) as f:
        m = re.search(r"^project\(KestrixSetup VERSION ([0-9.]+)", f.read(), re.M)
    assert m, "no project VERSION in CMakeLists.txt"
    return m.group(1)


def probe(program):
    """The probe's lines for program (a Linux path), after checking that it succeeded."""
    with tempfile.TemporaryFile() as output:  # a file, not a pipe (see kxwine.run_robot)
        code = subprocess.run([kxwine.WINE_RUN, PROBE, kxwine.winpath(program)], stdin=subprocess.DEVNULL,
                              stdout=output, stderr=subprocess.DEVNULL, timeout=120).returncode
        output.seek(0)
        lines = output.read().decode(kxwine.ENCODING).splitlines()
    assert code == 0, "release_probe failed:\n" + "\n".join(lines)
    return lines


def expected_lines(version):
    numbers = (version.split(".") + ["0", "0", "0"])[:4]
    dotted = ".".join(numbers)
    return [
        "fixed %s %s os 0x%x type %d" % (dotted, dotted, VOS__WINDOWS32, VFT_APP),
        "translation 0409 04b0",
        "CompanyName=Norvale",
        "FileDescription=Norvale Kestrix Setup",
        "FileVersion=" + version,
        "LegalCopyright=Copyright (C) 2000 Norvale",
        "OriginalFilename=setup.exe",
        "ProductName=Norvale Kestrix",
        "ProductVersion=" + version,
        "run level %d ui access 0" % ACTCTX_RUN_LEVEL_REQUIRE_ADMIN,
    ] + ["supported os " + guid for guid in SUPPORTED_OS] + ["dpi aware true"]


class Release(kxwine.ScenarioTest):
    def test_version_resource_and_manifest_as_windows_reads_them(self):
        self.assertEqual(probe(kxwine.SETUP), expected_lines(release_version()))


if __name__ == "__main__":
    import unittest
    unittest.main()
