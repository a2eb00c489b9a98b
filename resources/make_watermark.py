#!/usr/bin/env python3
"""Draws the picture at the left of every wizard page: a night-blue gradient with faint circuit
traces, the product's chip-and-wing emblem in blue and amber (as on the icon) and the word
KESTRIX, as a 120 x 260 pixel, 256-colour bitmap, RLE8-compressed.

RLE8 codes runs along rows, so the picture is made of horizontal runs: the gradient changes colour
only from row to row, the traces are straight, and no edge is smoothed.

The picture is laid out on a grid of 120 x 260 units; --scale N draws it with N x N pixels a
unit (240 x 520 for 2), for screens of more dots per inch: the straight parts cover the same
units, the rounded corners and the emblem are worked out for each of the finer pixels. The
gradient's bands and the colours stay the same.

Usage: make_watermark.py [--scale N] OUT.bmp [OUT.ppm]
  OUT.bmp  the bitmap file (BITMAPINFOHEADER, BI_RLE8, only the colours it uses)
  OUT.ppm  the same picture uncompressed (binary PPM, top row first), for the tests to compare
"""
import struct
import sys

WIDTH, HEIGHT = 120, 260
BI_RLE8 = 1

TOP = (0x08, 0x17, 0x30)      # the gradient, from the top row
BOTTOM = (0x23, 0x5A, 0x9C)   # to the bottom row
STEPS = 64                    # colours of the gradient (each a band of about four rows)
TRACE_LIGHT = (0x6C, 0x9A, 0xD2)  # the traces: the gradient blended towards this
TRACE_SHARE = 0.22

# The emblem and the word, in the icon's colours.
CHIP_DARK = (0x0A, 0x1A, 0x33)
CHIP_BLUE = (0x1F, 0x4E, 0x8C)
CHIP_EDGE = (0x3A, 0x6E, 0xB0)
PIN = (0xC8, 0xD3, 0xE0)
AMBER = (0xF2, 0xA3, 0x1B)
TEXT = (0xDC, 0xE4, 0xEE)
FIXED = [CHIP_DARK, CHIP_BLUE, CHIP_EDGE, PIN, AMBER, TEXT]

# The chip: a square body with rounded corners and five pins on each side.
CHIP_X, CHIP_Y, CHIP_SIZE, CHIP_RADIUS = 32, 62, 56, 6
PIN_COUNT, PIN_WIDTH, PIN_LENGTH = 5, 4, 7

# 5 x 7 letters of the word, drawn twice their size.
LETTERS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "I": ["XXX", ".X.", ".X.", ".X.", ".X.", ".X.", "XXX"],
    "X": ["X...X", "X...X", ".X.X.", "..X..", ".X.X.", "X...X", "X...X"],
}
WORD, WORD_Y, WORD_SCALE, WORD_GAP = "KESTRIX", 196, 2, 2


def mix(a, b, share):
    return tuple(round(x + (y - x) * share) for x, y in zip(a, b))


def palette():
    """The colours: the gradient, the same gradient as traces, then the fixed colours."""
    gradient = [mix(TOP, BOTTOM, i / (STEPS - 1)) for i in range(STEPS)]
    traces = [mix(c, TRACE_LIGHT, TRACE_SHARE) for c in gradient]
    return gradient + traces + FIXED


def bezier(p0, p1, p2, t):
    return tuple((1 - t) ** 2 * a + 2 * (1 - t) * t * b + t * t * c for a, b, c in zip(p0, p1, p2))


def segment_distance(p, a, b):
    ax, ay = b[0] - a[0], b[1] - a[1]
    t = max(0, min(1, ((p[0] - a[0]) * ax + (p[1] - a[1]) * ay) / (ax * ax + ay * ay)))
    return ((p[0] - a[0] - t * ax) ** 2 + (p[1] - a[1] - t * ay) ** 2) ** 0.5


def fixed(colour):
    return 2 * STEPS + FIXED.index(colour)


def picture(scale=1):
    """The picture as rows of palette indices, top row first, scale x scale pixels a unit."""
    pixels_wide, pixels_high = WIDTH * scale, HEIGHT * scale

    def band(y):  # the gradient's colour of pixel row y: that of its unit's row
        return y // scale * STEPS // HEIGHT

    rows = [[band(y)] * pixels_wide for y in range(pixels_high)]

    def fill(x0, y0, x1, y1, colour):  # the rectangle of units x0 <= x < x1, y0 <= y < y1
        for y in range(max(y0 * scale, 0), min(y1 * scale, pixels_high)):
            for x in range(max(x0 * scale, 0), min(x1 * scale, pixels_wide)):
                rows[y][x] = colour(y) if callable(colour) else colour

    def centres(start, end):  # (pixel, its centre in units) of the pixels of units start .. end - 1
        for p in range(start * scale, end * scale):
            yield p, (p + 0.5) / scale

    trace = lambda y: STEPS + band(y)  # noqa: E731

    def pad(cx, cy):  # a square solder pad with a hole in the middle
        fill(cx - 3, cy - 3, cx + 4, cy + 4, trace)
        fill(cx - 1, cy - 1, cx + 2, cy + 2, band)

    # Traces from the pins out to the edges, in steps, each ending in a pad.
    pitch = CHIP_SIZE // (PIN_COUNT + 1)
    pins = [CHIP_Y + pitch * (i + 1) for i in range(PIN_COUNT)]
    for i, py in enumerate(pins):
        for side in (-1, 1):
            edge = CHIP_X - PIN_LENGTH if side < 0 else CHIP_X + CHIP_SIZE + PIN_LENGTH
            bend = edge + side * (6 + 3 * abs(i - 2))
            end_y = py + (i - 2) * 9
            end_x = 8 if side < 0 else WIDTH - 9
            fill(min(edge, bend), py - 1, max(edge, bend) + 1, py + 1, trace)
            fill(bend - 1 + (side < 0), min(py, end_y) - 1, bend + 1 + (side < 0), max(py, end_y) + 1, trace)
            fill(min(bend, end_x), end_y - 1, max(bend, end_x) + 1, end_y + 1, trace)
            pad(end_x, end_y)
    cols = [CHIP_X + pitch * (i + 1) for i in range(PIN_COUNT)]
    for i, px in enumerate(cols):
        if i % 2 == 0:  # every other top and bottom pin runs straight to a pad
            fill(px - 1, 14, px + 1, CHIP_Y - PIN_LENGTH, trace)
            pad(px, 14)
            fill(px - 1, CHIP_Y + CHIP_SIZE + PIN_LENGTH, px + 1, 172, trace)
            pad(px, 172)

    # The pins, then the body over their inner ends.
    for p in pins:
        fill(CHIP_X - PIN_LENGTH, p - PIN_WIDTH // 2, CHIP_X, p + PIN_WIDTH // 2, fixed(PIN))
        fill(CHIP_X + CHIP_SIZE, p - PIN_WIDTH // 2, CHIP_X + CHIP_SIZE + PIN_LENGTH, p + PIN_WIDTH // 2,
             fixed(PIN))
    for p in cols:
        fill(p - PIN_WIDTH // 2, CHIP_Y - PIN_LENGTH, p + PIN_WIDTH // 2, CHIP_Y, fixed(PIN))
        fill(p - PIN_WIDTH // 2, CHIP_Y + CHIP_SIZE, p + PIN_WIDTH // 2, CHIP_Y + CHIP_SIZE + PIN_LENGTH,
             fixed(PIN))
    for y, cy in centres(CHIP_Y, CHIP_Y + CHIP_SIZE):
        for x, cx in centres(CHIP_X, CHIP_X + CHIP_SIZE):
            # distance outside the inner square whose corners are rounded off
            dx = max(CHIP_X + CHIP_RADIUS - cx, 0, cx - (CHIP_X + CHIP_SIZE - CHIP_RADIUS))
            dy = max(CHIP_Y + CHIP_RADIUS - cy, 0, cy - (CHIP_Y + CHIP_SIZE - CHIP_RADIUS))
            d = (dx * dx + dy * dy) ** 0.5
            if d > CHIP_RADIUS:
                continue
            # how far the centre lies inside the body's edge (a whole number of units less one half)
            inner = min(cx - CHIP_X, CHIP_X + CHIP_SIZE - cx, cy - CHIP_Y, CHIP_Y + CHIP_SIZE - cy)
            if d > CHIP_RADIUS - 2 or inner < 2:
                rows[y][x] = fixed(CHIP_EDGE)
            elif inner < 5:
                rows[y][x] = fixed(CHIP_DARK)
            else:
                rows[y][x] = fixed(CHIP_BLUE)

    # The emblem on the chip's face: a K whose upper arm is a wing sweeping up to the right.
    face = CHIP_SIZE - 10
    wing = [bezier((0.34, 0.58), (0.56, 0.52), (0.86, 0.13), t / 64) for t in range(65)]
    for y, cy in centres(CHIP_Y + 5, CHIP_Y + CHIP_SIZE - 5):
        for x, cx in centres(CHIP_X + 5, CHIP_X + CHIP_SIZE - 5):
            u, v = (cx - CHIP_X - 5) / face, (cy - CHIP_Y - 5) / face
            stem = 0.20 < u < 0.34 and 0.13 < v < 0.87
            arm = min((u - wu) ** 2 + (v - wv) ** 2 for wu, wv in wing) < 0.068 ** 2
            leg = segment_distance((u, v), (0.42, 0.52), (0.82, 0.86)) < 0.068
            if stem or arm or leg:
                rows[y][x] = fixed(AMBER)

    # The word, centred, with an amber rule under it.
    glyphs = [LETTERS[c] for c in WORD]
    width = sum(len(g[0]) * WORD_SCALE for g in glyphs) + WORD_GAP * WORD_SCALE * (len(glyphs) - 1)
    x = (WIDTH - width) // 2
    for glyph in glyphs:
        for gy, line in enumerate(glyph):
            for gx, cell in enumerate(line):
                if cell == "X":
                    fill(x + gx * WORD_SCALE, WORD_Y + gy * WORD_SCALE, x + (gx + 1) * WORD_SCALE,
                         WORD_Y + (gy + 1) * WORD_SCALE, fixed(TEXT))
        x += (len(glyph[0]) + WORD_GAP) * WORD_SCALE
    rule_y = WORD_Y + 7 * WORD_SCALE + 8
    fill((WIDTH - width) // 2, rule_y, (WIDTH + width) // 2, rule_y + 2, fixed(AMBER))
    return rows


def encode_row(row):
    """One row in RLE8: runs of one colour as (count, index); stretches of single pixels as an
    absolute run (0, count, the indices, a pad byte to an even length), at least 3 and at most 255
    pixels each; a single pixel or two alone as runs of 1."""
    out = bytearray()
    literal = []

    def flush_literal():
        while literal:
            chunk = literal[:255]
            del literal[:255]
            if len(chunk) >= 3:
                out.extend((0, len(chunk)))
                out.extend(chunk)
                if len(chunk) % 2:
                    out.append(0)
            else:
                for value in chunk:
                    out.extend((1, value))

    x = 0
    while x < len(row):
        end = x
        while end < len(row) and row[end] == row[x] and end - x < 255:
            end += 1
        if end - x >= 2:
            flush_literal()
            out.extend((end - x, row[x]))
        else:
            literal.append(row[x])
        x = end
    flush_literal()
    return bytes(out)


def encode(rows):
    """The RLE8 bits of a bottom-up bitmap: every row ends with end-of-line (0, 0) except the
    last, which ends with end-of-bitmap (0, 1)."""
    out = bytearray()
    bottom_up = rows[::-1]
    for i, row in enumerate(bottom_up):
        out += encode_row(row)
        out += b"\x00\x01" if i == len(bottom_up) - 1 else b"\x00\x00"
    return bytes(out)


def bitmap_file(rows, colours):
    bits = encode(rows)
    info = struct.pack("<IiiHHIIiiII", 40, len(rows[0]), len(rows), 1, 8, BI_RLE8, len(bits), 2835, 2835,
                       len(colours), 0)
    table = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in colours)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return header + info + table + bits


def ppm_file(rows, colours):
    pixels = bytes(v for row in rows for index in row for v in colours[index])
    return b"P6\n%d %d\n255\n" % (len(rows[0]), len(rows)) + pixels


def main():
    args, scale = sys.argv[1:], 1
    if args[:1] == ["--scale"] and len(args) >= 2 and args[1].isdigit() and int(args[1]) >= 1:
        args, scale = args[2:], int(args[1])
    if len(args) not in (1, 2):
        sys.exit("usage: make_watermark.py [--scale N] OUT.bmp [OUT.ppm]")
    rows, colours = picture(scale), palette()
    assert len(colours) <= 256
    with open(args[0], "wb") as f:
        f.write(bitmap_file(rows, colours))
    if len(args) == 2:
        with open(args[1], "wb") as f:
            f.write(ppm_file(rows, colours))


if __name__ == "__main__":
    main()
