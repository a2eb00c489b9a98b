"""Writes the payload of a damaged installer for the Wine tests (setup_<kind>.exe). Each payload is
sound but for one fault, and its directory has exactly FileCount entries (read from the generated
payload_info.h of the real payload), so the fault is the only thing wrong with it:

    outside   entry 1, "Outside.txt", names data beyond the end of the image; the others,
              "Inside01.txt" and on, share one sound block
    cut       the image ends inside the path of the middle entry; the entries before it,
              "Sound01.txt" and on, share one sound block
    method    the sound directory of "outside" without its fault, behind the unknown method 2

The image is carried by the word-run method (each record of count 1 stores one 32-bit word as it
is), so any image whose length is a multiple of four can be written; the sound block lies in the
13-byte header, which the installer never reads.

    python3 make_damaged_payload.py KIND payload_info.h OUTPUT
"""
import re
import struct
import sys

BLOCK = b"inside\r\n"
OUTSIDE_OFFSET = 0xFFFFFF00


def payload_crc16(data):
    """CRC-CCITT register (polynomial 0x1021, most significant bit first), start 0, no final
    step: the installer's per-file checksum."""
    crc = 0
    for byte in data:
        for _ in range(8):
            top = crc & 0x8000
            crc = ((crc << 1) | (byte >> 7)) & 0xFFFF
            byte = (byte << 1) & 0xFF
            if top:
                crc ^= 0x1021
    return crc


def entry(offset, size, crc, path):
    return struct.pack("<IIH", offset, size, crc) + path + b"\0"


def sound(path):
    return entry(0, len(BLOCK), payload_crc16(BLOCK), path)


def image(kind, file_count):
    header = BLOCK.ljust(13, b"\0")
    if kind == "cut":
        middle = file_count // 2
        directory = b"".join(sound(b"Sound%02d.txt" % n) for n in range(1, middle + 1))
        # Entry middle + 1: its fields, then a path that runs to the end of the image.
        directory += struct.pack("<IIH", 0, len(BLOCK), payload_crc16(BLOCK)) + b"Cut"
        data = header + directory
        return data + b"x" * (-len(data) % 4)
    first = sound(b"Inside00.txt") if kind == "method" else entry(OUTSIDE_OFFSET, 16, 0, b"Outside.txt")
    directory = first + b"".join(sound(b"Inside%02d.txt" % n) for n in range(1, file_count))
    data = header + directory
    return data + b"\0" * (-len(data) % 4)


def main():
    kind, info, output = sys.argv[1:4]
    assert payload_crc16(b"123456789") == 0xBEEF and payload_crc16(b"abc") == 0x1EE4
    with open(info) as f:
        file_count = int(re.search(r"FileCount\s*=\s*(\d+)", f.read()).group(1))
    words = image(kind, file_count)
    container = bytearray([2 if kind == "method" else 1])  # 1: MethodWordRuns
    for at in range(0, len(words), 4):
        container += b"\x01" + words[at:at + 4]
    container += b"\0"
    with open(output, "wb") as f:
        f.write(container)


if __name__ == "__main__":
    main()
