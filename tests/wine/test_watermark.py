"""The wizard pages' bitmaps as Windows loads them from setup.exe: LoadImageA of "WATERMRK" gives a
120 x 260 bitmap, of "WATERMRK2X" a 240 x 520 one, whose pixels are exactly the pictures
make_watermark.py drew."""
import os
import subprocess
import tempfile

import kxwine
from check_watermark import read_ppm

PROBE = os.path.join(kxwine.BUILD, "tests", "wine", "watermark_probe.exe")
# name: the picture drawn, its width and height
PICTURES = {"WATERMRK": (os.path.join(kxwine.BUILD, "generated", "watermark.ppm"), 120, 260),
            "WATERMRK2X": (os.path.join(kxwine.BUILD, "generated", "watermark2x.ppm"), 240, 520)}


class LoadedWatermark(kxwine.ScenarioTest):
    def test_loadimage_gives_the_pictures(self):
        for name, (picture, size_x, size_y) in PICTURES.items():
            with self.subTest(name):
                pixels = os.path.join(self.fresh_dir(), "watermark.bgrx")
                with tempfile.TemporaryFile() as output:  # a file, not a pipe (see kxwine.run_robot)
                    code = subprocess.run([kxwine.WINE_RUN, PROBE, kxwine.winpath(kxwine.SETUP),
                                           kxwine.winpath(pixels), name],
                                          stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                          timeout=120).returncode
                    output.seek(0)
                    log = output.read().decode(kxwine.ENCODING)
                self.assertEqual(code, 0, log)
                with open(picture, "rb") as f:
                    width, height, want = read_ppm(f.read())
                self.assertEqual((width, height), (size_x, size_y))
                self.assertIn("bitmap %d x %d," % (width, height), log)
                data = kxwine.read_bytes(pixels)
                self.assertEqual(len(data), 4 * width * height)
                for y in range(height):
                    row = [(data[4 * (y * width + x) + 2], data[4 * (y * width + x) + 1], data[4 * (y * width + x)])
                           for x in range(width)]
                    self.assertEqual(row, want[y], "row %d from the top" % y)
