#!/usr/bin/env python3
"""Writes a 16x16 icon of one colour: the test program's icon."""
import struct
import sys

size = 16
pixels = b"\x20\x80\xe0\xff" * (size * size)
mask = b"\0" * (4 * size)
bitmap = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
with open(sys.argv[1], "wb") as out:
    out.write(struct.pack("<HHH", 0, 1, 1))
    out.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(bitmap), 6 + 16))
    out.write(bitmap)
