#!/usr/bin/env python3
"""Draws the installer's icon: a kestrel's wing over a chip, in the product's blue and amber.

Usage: make_icon.py OUT.ico   (writes 16x16 and 32x32 images, 16 colours with a transparency mask)

The picture has four colours and a clear background, so a 4-bit image with its AND mask holds it
exactly, at a fifth of the size of a 32-bit one.
"""
import math
import struct
import sys

BLUE = (0x1F, 0x4E, 0x8C)
DARK = (0x10, 0x2A, 0x4F)
AMBER = (0xF2, 0xA3, 0x1B)
PIN = (0xC8, 0xD3, 0xE0)


def pixel(x, y, n):
    """Colour and alpha of pixel (x, y) of an n-by-n icon, y downward."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    # chip body: rounded square with pins on two sides
    inset, radius = 0.16, 0.10
    dx = max(inset + radius - u, 0, u - (1 - inset - radius))
    dy = max(inset + radius - v, 0, v - (1 - inset - radius))
    inside_body = math.hypot(dx, dy) <= radius
    pin = (u < inset or u > 1 - inset) and 0.06 < (u if u < 0.5 else 1 - u) and \
        int((v - 0.22) / 0.14) % 2 == 0 and 0.22 <= v <= 0.80
    if not inside_body and not pin:
        return (0, 0, 0, 0)
    if pin and not inside_body:
        return PIN + (255,)
    # the wing: a curved amber stroke from the lower left to the upper right, with a "K" notch
    wing_y = 0.78 - 0.55 * u + 0.35 * (u - 0.5) ** 2
    if abs(v - wing_y) < 0.07 and 0.24 < u < 0.80:
        return AMBER + (255,)
    stem = 0.30 < u < 0.38 and 0.24 < v < 0.76
    if stem:
        return AMBER + (255,)
    edge = math.hypot(dx, dy) > radius - 1.5 / n or min(u - inset, 1 - inset - u, v - inset, 1 - inset - v) < 1.2 / n
    return (DARK if edge else BLUE) + (255,)


# The 16-colour palette: entry 0 is the background behind the mask, then the picture's colours.
PALETTE = [(0, 0, 0), BLUE, DARK, AMBER, PIN] + [(0, 0, 0)] * 11


def image(n):
    xor_rows, mask_rows = [], []
    for y in range(n - 1, -1, -1):  # bottom-up rows
        indices, mask_bits = [], []
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            indices.append(PALETTE.index((r, g, b)) if a else 0)
            mask_bits.append(0 if a else 1)
        row = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, n, 2))
        xor_rows.append(row + bytes(-len(row) % 4))
        mask = bytes(sum(bit << (7 - j) for j, bit in enumerate(mask_bits[i:i + 8])) for i in range(0, n, 8))
        mask_rows.append(mask + bytes(-len(mask) % 4))
    xor, and_mask = b"".join(xor_rows), b"".join(mask_rows)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, len(xor) + len(and_mask), 0, 0, 16, 0)
    return header + palette + xor + and_mask


def main():
    sizes = [16, 32]
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
