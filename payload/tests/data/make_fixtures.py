#!/usr/bin/env python3
"""Makes the decoder fixtures: deterministic sample data compressed by an independent -lh5-
encoder (jlha, from the jlha-utils package), stored as method-0 inputs (u32 size, then the bare
stream) without the archive header. Prints each file's size and PayloadCrc16 for the test table.

    python3 make_fixtures.py   (in this folder)
"""
import os
import struct
import subprocess
import tempfile


def lcg(seed):
    while True:
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        yield seed >> 8


def words(size):
    vocabulary = ("kestrix norvale setup payload image archive entry block window match literal code "
                  "length distance table tree node stream byte header directory folder file").split()
    r, out = lcg(1), ""
    while len(out) < size:
        out += vocabulary[next(r) % len(vocabulary)] + ("\r\n" if next(r) % 11 == 0 else " ")
    return out.encode()[:size]


def mixed(size):
    """Runs, noise, and copies from up to 8,191 bytes back, so long distances and every class occur."""
    r, out = lcg(7), bytearray()
    while len(out) < size:
        kind = next(r) % 4
        if kind == 0:
            out += bytes([next(r) % 256]) * (1 + next(r) % 300)
        elif kind == 1:
            out += bytes(next(r) % 256 for _ in range(1 + next(r) % 40))
        elif len(out) > 16:
            back = 1 + next(r) % min(len(out), 8192)
            start = len(out) - back
            for i in range(3 + next(r) % 254):
                out.append(out[start + i])
    return bytes(out[:size])


def crc16(data):
    crc = 0
    for b in data:
        top = crc >> 8
        crc = ((crc << 8) | b) & 0xFFFF
        r = top << 8
        for _ in range(8):
            r = ((r << 1) ^ 0x1021) & 0xFFFF if r & 0x8000 else (r << 1) & 0xFFFF
        crc ^= r
    return crc


def lh5_stream(data):
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "sample"), "wb") as f:
            f.write(data)
        subprocess.run(["jlha", "ao52q", "sample.lzh", "sample"], cwd=tmp, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        archive = open(os.path.join(tmp, "sample.lzh"), "rb").read()
    assert archive[2:7] == b"-lh5-" and archive[20] == 2, "expected an -lh5- member with a level-2 header"
    header = struct.unpack_from("<H", archive, 0)[0]
    packed, original = struct.unpack_from("<II", archive, 7)
    assert original == len(data)
    return archive[header:header + packed]


for name, data in (("words.lh5", words(40000)), ("mixed.lh5", mixed(60000))):
    stream = lh5_stream(data)
    with open(name, "wb") as f:
        f.write(struct.pack("<I", len(data)) + stream)
    print(f'{name}: {len(data)} bytes, stream {len(stream)} bytes, crc 0x{crc16(data):04X}')
