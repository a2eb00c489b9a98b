#!/usr/bin/env python3
"""The wizard pages' bitmaps as setup.exe carries them: WATERMRK, 120 x 260 pixels, and WATERMRK2X,
the same picture drawn with twice the pixels each way (240 x 520), both language neutral, 8 bits
per pixel, RLE8-compressed, each decoding to exactly the picture make_watermark.py drew (its
uncompressed .ppm); and the finer picture is the same picture: where the coarse one has a pixel,
the finer one has that colour in all four of its pixels, except along the chip's rounded corners
and the emblem's curves.

Reads the resource straight from the PE file and decodes it with a decoder of its own, strict
about the format: a run past the end of a row, an absolute run shorter than 3 or not padded to
an even length, a pixel left unwritten or anything after the end-of-bitmap code fails.
Usage: check_watermark.py SETUP.EXE WATERMARK.PPM WATERMARK2X.PPM"""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))
import make_watermark  # noqa: E402

RT_BITMAP = 2
BI_RLE8 = 1


def resources(exe):
    """{(type, name, language): data} of a PE file; ids as ints, names as str."""
    u16 = lambda at: struct.unpack_from("<H", exe, at)[0]  # noqa: E731
    u32 = lambda at: struct.unpack_from("<I", exe, at)[0]  # noqa: E731
    pe = u32(0x3C)
    assert exe[pe:pe + 4] == b"PE\0\0", "not a PE file"
    sections, optional_size = u16(pe + 6), u16(pe + 20)
    optional = pe + 24
    assert u16(optional) == 0x10B, "not a 32-bit image"
    resource_rva = u32(optional + 96 + 2 * 8)  # data directory 2: the resources
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            s = table + 40 * i
            virtual_size, virtual, raw_size, raw = struct.unpack_from("<IIII", exe, s + 8)
            if virtual <= rva < virtual + max(virtual_size, raw_size):
                return raw + rva - virtual
        raise AssertionError("RVA %#x is in no section" % rva)

    root = offset(resource_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", exe, directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", exe, directory + 16 + 8 * i)
            if name & 0x80000000:
                at = root + (name & 0x7FFFFFFF)
                name = exe[at + 2:at + 2 + 2 * u16(at)].decode("utf-16-le")
            yield name, target

    found = {}
    for kind, types in entries(root):
        for name, names in entries(root + (types & 0x7FFFFFFF)):
            for language, leaf in entries(root + (names & 0x7FFFFFFF)):
                assert not leaf & 0x80000000, "a fourth directory level"
                rva, size = struct.unpack_from("<II", exe, root + leaf)
                found[(kind, name, language)] = exe[offset(rva):offset(rva) + size]
    return found


def decode_rle8(bits, width, height):
    """Rows of palette indices, top row first, of bottom-up RLE8 bits."""
    rows = [[None] * width for _ in range(height)]
    x, y, i = 0, 0, 0  # y counts rows from the bottom

    def put(index):
        nonlocal x
        assert y < height and x < width, "pixel %d of row %d is outside the bitmap" % (x, y)
        rows[height - 1 - y][x] = index
        x += 1

    while True:
        assert i + 2 <= len(bits), "the bits end without an end-of-bitmap code"
        count, value = bits[i], bits[i + 1]
        i += 2
        if count:
            for _ in range(count):
                put(value)
        elif value == 0:  # end of line
            x, y = 0, y + 1
        elif value == 1:  # end of bitmap
            break
        elif value == 2:  # delta
            assert i + 2 <= len(bits), "a delta cut off"
            x, y = x + bits[i], y + bits[i + 1]
            i += 2
        else:  # absolute run of value pixels, padded to a 16-bit boundary
            assert i + value + value % 2 <= len(bits), "an absolute run cut off"
            for index in bits[i:i + value]:
                put(index)
            if value % 2:
                assert bits[i + value] == 0, "the pad byte of an absolute run is not 0"
            i += value + value % 2
    assert i == len(bits), "%d bytes after the end-of-bitmap code" % (len(bits) - i)
    unwritten = [(x, y) for y, row in enumerate(rows) for x, v in enumerate(row) if v is None]
    assert not unwritten, "%d pixels left unwritten, the first at %s" % (len(unwritten), unwritten[0])
    return rows


def read_ppm(data):
    """(width, height, rows of (r, g, b)) of a binary PPM as make_watermark.py writes it."""
    magic, size, depth, pixels = data.split(b"\n", 3)
    assert magic == b"P6" and depth == b"255"
    width, height = map(int, size.split())
    assert len(pixels) == 3 * width * height
    return width, height, [[tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
                           for y in range(height)]


class Decoder(unittest.TestCase):
    """The decoder itself, on small hand-made streams of a 4 x 2 bitmap."""

    def test_streams(self):
        good = [
            ("runs, end of line, end of bitmap", b"\x04\x07\x00\x00\x02\x01\x02\x02\x00\x01",
             [[1, 1, 2, 2], [7, 7, 7, 7]]),
            ("odd absolute run with its pad", b"\x00\x03\x05\x06\x07\x00\x01\x08\x00\x00\x04\x09\x00\x01",
             [[9, 9, 9, 9], [5, 6, 7, 8]]),
            ("even absolute run without a pad", b"\x00\x04\x01\x02\x03\x04\x00\x00\x04\x00\x00\x01",
             [[0, 0, 0, 0], [1, 2, 3, 4]]),
        ]
        for case, bits, rows in good:
            with self.subTest(case):
                self.assertEqual(decode_rle8(bits, 4, 2), rows)
        bad = [
            ("a run past the end of the row", b"\x05\x01\x00\x00\x04\x01\x00\x01", "outside"),
            ("a row beyond the top", b"\x04\x01\x00\x00\x04\x01\x00\x00\x01\x01\x00\x01", "outside"),
            ("odd absolute run without its pad", b"\x00\x03\x05\x06\x07\x01\x08\x00\x00\x04\x09\x00\x01",
             "pad byte"),
            ("no end of bitmap", b"\x04\x01\x00\x00\x04\x01\x00\x00", "end-of-bitmap"),
            ("bytes after the end", b"\x04\x01\x00\x00\x04\x01\x00\x01\x00\x00", "after"),
            ("a row left short", b"\x03\x01\x00\x00\x04\x01\x00\x01", "unwritten"),
            ("a delta over a row never written", b"\x04\x03\x00\x02\x00\x01\x00\x00\x00\x01", "unwritten"),
        ]
        for case, bits, message in bad:
            with self.subTest(case), self.assertRaisesRegex(AssertionError, message):
                decode_rle8(bits, 4, 2)


class Encoder(unittest.TestCase):
    """The generator's encoder on rows the picture does not have: runs and stretches of single
    pixels longer than 255, and the short ones between them, read back by the decoder above."""

    def test_rows(self):
        singles = [i % 7 for i in range(600)]  # no two neighbours alike
        rows = [
            ("one colour, 600 wide", [3] * 600),
            ("single pixels, 600 wide", singles),
            ("one, two and three single pixels between runs", [1, 2, 2, 3, 4, 4, 5, 6, 7, 7, 7, 8, 9, 1]),
            ("a run of 256 after 254 single pixels", singles[:254] + [9] * 256),
            ("a single pixel", [5]),
            ("two single pixels", [5, 6]),
        ]
        for case, row in rows:
            with self.subTest(case):
                bits = make_watermark.encode([row, row[::-1]])
                self.assertEqual(decode_rle8(bits, len(row), 2), [row, row[::-1]])


class Watermark(unittest.TestCase):
    exe = b""
    ppm = {}  # name: the .ppm's bytes

    def bitmaps(self):
        found = resources(self.exe)
        bitmaps = {(name, language): data for (kind, name, language), data in found.items() if kind == RT_BITMAP}
        self.assertEqual(sorted(bitmaps), [("WATERMRK", 0), ("WATERMRK2X", 0)],
                         "two bitmaps, WATERMRK and WATERMRK2X, language neutral")
        return {name: data for (name, _), data in bitmaps.items()}

    def test_headers(self):
        for name, data in self.bitmaps().items():
            with self.subTest(name):
                size, width, height, planes, bpp, compression, image_size, _, _, used, _ = \
                    struct.unpack_from("<IiiHHIIiiII", data)
                scale = 2 if name == "WATERMRK2X" else 1
                self.assertEqual((size, width, height, planes, bpp, compression),
                                 (40, 120 * scale, 260 * scale, 1, 8, BI_RLE8))
                colours = used or 256
                self.assertLessEqual(colours, 256)
                self.assertEqual(size + 4 * colours + image_size, len(data),
                                 "header, colour table and bits, nothing else")

    def test_pixels_are_the_pictures_drawn(self):
        for name, data in self.bitmaps().items():
            with self.subTest(name):
                _, width, height, _, _, _, image_size, _, _, used, _ = struct.unpack_from("<IiiHHIIiiII", data)
                colours = used or 256
                table = [(data[40 + 4 * i + 2], data[40 + 4 * i + 1], data[40 + 4 * i]) for i in range(colours)]
                rows = decode_rle8(data[40 + 4 * colours:40 + 4 * colours + image_size], width, height)
                for row in rows:
                    for index in row:
                        self.assertLess(index, colours, "an index beyond the colour table")
                picture = [[table[index] for index in row] for row in rows]
                want_width, want_height, want = read_ppm(self.ppm[name])
                self.assertEqual((width, height), (want_width, want_height))
                for y in range(height):
                    self.assertEqual(picture[y], want[y], "row %d from the top" % y)
                print("\n%s: %d bytes (%d colours, %d bytes of RLE8 bits for %d pixels)"
                      % (name, len(data), colours, image_size, width * height), file=sys.stderr)

    def test_the_finer_picture_is_the_same_picture(self):
        _, _, coarse = read_ppm(self.ppm["WATERMRK"])
        _, _, fine = read_ppm(self.ppm["WATERMRK2X"])
        chip = make_watermark
        mixed = 0
        for y, row in enumerate(coarse):
            for x, colour in enumerate(row):
                block = {fine[2 * y + dy][2 * x + dx] for dy in (0, 1) for dx in (0, 1)}
                if len(block) == 1:
                    self.assertEqual(block, {colour}, "the pixels of unit %d, %d" % (x, y))
                    continue
                mixed += 1
                # Finer detail only on the chip's body, whose corners are round and whose emblem is curved.
                self.assertTrue(chip.CHIP_X <= x < chip.CHIP_X + chip.CHIP_SIZE and
                                chip.CHIP_Y <= y < chip.CHIP_Y + chip.CHIP_SIZE, "unit %d, %d" % (x, y))
                self.assertIn(colour, block, "unit %d, %d: a colour of its own" % (x, y))
        self.assertGreater(mixed, 0, "the finer picture has finer curves")


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        Watermark.exe = f.read()
    for name, path in (("WATERMRK", sys.argv[2]), ("WATERMRK2X", sys.argv[3])):
        with open(path, "rb") as f:
            Watermark.ppm[name] = f.read()
    unittest.main(argv=sys.argv[:1], verbosity=2)
