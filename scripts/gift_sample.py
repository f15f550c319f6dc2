#!/usr/bin/env python3
"""Writes a small GIFT ".pak" for the main job, and beside it the files that
extracting it must give.

usage: gift_sample.py SAMPLE.pak EXPECTED_DIR

Layout: 64-byte records; record 0 holds the record count N at byte 56,
records 1 to N-1 each a member (name field 48, 4 bytes, offset, size, 4 bytes,
little-endian); the members' bytes follow the N records, offsets counted from
there. Names are CP932 with "\\" between folders.
"""
import math
import os
import struct
import sys


def wave(seconds=0.25, rate=22050):
    frames = int(seconds * rate)
    samples = b"".join(
        struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate))) for i in range(frames)
    )
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt
            + b"data" + struct.pack("<I", len(samples)) + samples)


def bitmap(width=32, height=24):
    pad = b"\0" * ((4 - width * 3 % 4) % 4)
    pixels = b"".join(
        b"".join(bytes(((x * 8) & 0xFF, (y * 10) & 0xFF, 0x80)) for x in range(width)) + pad for y in range(height)
    )
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels


MEMBERS = [
    ("readme.txt", "このアーカイブは見本です。\r\nSample archive.\r\n".encode("cp932")),
    ("cg\\背景\\教室.bmp", bitmap()),
    ("cg\\title.bmp", bitmap(16, 16)),
    ("voice\\表示_001.wav", wave()),  # 表 ends in the byte 0x5C, which is no separator here
    ("se\\click.wav", wave(0.05)),
    ("script\\シナリオ.txt", "＊開始\r\n「こんにちは」\r\n".encode("cp932")),
]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    pak, expected = sys.argv[1], sys.argv[2]
    n = len(MEMBERS) + 1
    head = bytearray(64)
    struct.pack_into("<I", head, 56, n)
    records, data = bytearray(head), bytearray()
    for name, body in MEMBERS:
        field = name.encode("cp932")
        assert len(field) < 48
        records += field.ljust(48, b"\0") + struct.pack("<IIII", 0, len(data), len(body), 0)
        data += body
    with open(pak, "wb") as f:
        f.write(records + data)
    for name, body in MEMBERS:
        path = os.path.join(expected, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(body)


if __name__ == "__main__":
    main()
