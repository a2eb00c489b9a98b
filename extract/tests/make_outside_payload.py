"""Writes the payload of setup_outside.exe: a damaged installer whose first directory entry,
"Outside.txt", names data beyond the end of the image, followed by one sound entry, "Inside.txt".
The container uses the word-run method (each record of count 1 stores one 32-bit word as it is),
so any image whose length is a multiple of four can be written; the image ends less than one
entry after the second one, so the walk stops there.

    python3 make_outside_payload.py OUTPUT
"""
import struct
import sys

INSIDE = b"inside\r\n"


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


def image():
    header = INSIDE.ljust(13, b"\0")  # the header is never read: it holds Inside.txt's data
    directory = entry(0xFFFFFF00, 16, 0, b"Outside.txt") + entry(0, len(INSIDE), payload_crc16(INSIDE), b"Inside.txt")
    data = header + directory
    return data + b"\0" * (-len(data) % 4)


def main():
    assert payload_crc16(b"123456789") == 0xBEEF and payload_crc16(b"abc") == 0x1EE4
    words = image()
    container = bytearray([1])  # MethodWordRuns
    for at in range(0, len(words), 4):
        container += b"\x01" + words[at:at + 4]
    container += b"\0"
    with open(sys.argv[1], "wb") as f:
        f.write(container)


if __name__ == "__main__":
    main()
