"""The robot's shot step: a picture of the window as the screen shows it.

The screen is shared by every scenario, and without a window manager their windows overlap
wherever they open, so CTest runs this module alone (RUN_SERIAL): a shot taken while another
test's window covers the fixture would hold that window instead."""
import os
import struct
import unittest

import kxwine
from check_watermark import read_ppm
from test_robot import start


class RobotShot(kxwine.ScenarioTest):
    def test_shot_is_the_window_as_drawn(self):
        # The fixture draws the watermark unscaled in a bitmap control: the shot must hold exactly
        # its pixels, once, inside a picture of the window's size.
        folder = self.fresh_dir("shot")
        output = self.drive(start("picture") + """window Fixture Picture
move 40 30
shot %s
close
exit 2
""" % kxwine.winpath(os.path.join(folder, "picture.bmp")))
        width, height, rows = read_bmp24(os.path.join(folder, "picture.bmp"))
        self.assertIn("shot %s %dx%d\n" % (kxwine.winpath(os.path.join(folder, "picture.bmp")), width, height),
                      output)
        with open(os.path.join(kxwine.BUILD, "generated", "watermark.ppm"), "rb") as f:
            picture_width, picture_height, picture = read_ppm(f.read())
        # 160 x 190 dialog units with the caption and frame: more than the picture, not the screen
        self.assertTrue(picture_width < width < 3 * picture_width and picture_height < height < 2 * picture_height,
                        (width, height))
        found = [(y, x) for y in range(height - picture_height + 1) for x in range(width - picture_width + 1)
                 if rows[y][x:x + picture_width] == picture[0]
                 and [row[x:x + picture_width] for row in rows[y:y + picture_height]] == picture]
        self.assertEqual(len(found), 1, "the whole picture appears once: %s" % found)


def read_bmp24(path):
    """(width, height, rows of (r, g, b), top row first) of a 24-bit bottom-up .bmp."""
    data = kxwine.read_bytes(path)
    magic, size, offset = struct.unpack_from("<2sI4xI", data)
    header, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    assert (magic, size, header, planes, bits, compression) == (b"BM", len(data), 40, 1, 24, 0)
    stride = (3 * width + 3) & ~3
    assert offset + stride * height == len(data)
    rows = []
    for y in range(height - 1, -1, -1):
        at = offset + y * stride
        rows.append([(data[at + 3 * x + 2], data[at + 3 * x + 1], data[at + 3 * x]) for x in range(width)])
    return width, height, rows


if __name__ == "__main__":
    unittest.main()
