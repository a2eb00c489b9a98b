"""The wizard pages' bitmap as Windows loads it from setup.exe: LoadImageA of "WATERMRK" gives a
120 x 260 bitmap whose pixels are exactly the picture make_watermark.py drew."""
import os
import subprocess
import tempfile

import kxwine
from check_watermark import read_ppm

PROBE = os.path.join(kxwine.BUILD, "tests", "wine", "watermark_probe.exe")
PICTURE = os.path.join(kxwine.BUILD, "generated", "watermark.ppm")


class LoadedWatermark(kxwine.ScenarioTest):
    def test_loadimage_gives_the_picture(self):
        pixels = os.path.join(self.fresh_dir(), "watermark.bgrx")
        with tempfile.TemporaryFile() as output:  # a file, not a pipe (see kxwine.run_robot)
            code = subprocess.run([kxwine.WINE_RUN, PROBE, kxwine.winpath(kxwine.SETUP), kxwine.winpath(pixels)],
                                  stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                  timeout=120).returncode
            output.seek(0)
            log = output.read().decode(kxwine.ENCODING)
        self.assertEqual(code, 0, log)
        self.assertIn("bitmap 120 x 260,", log)
        with open(PICTURE, "rb") as f:
            width, height, want = read_ppm(f.read())
        data = kxwine.read_bytes(pixels)
        self.assertEqual(len(data), 4 * width * height)
        for y in range(height):
            row = [(data[4 * (y * width + x) + 2], data[4 * (y * width + x) + 1], data[4 * (y * width + x)])
                   for x in range(width)]
            self.assertEqual(row, want[y], "row %d from the top" % y)
