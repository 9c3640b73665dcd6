#!/usr/bin/env python3
"""Draws the link boxes' pointing hand and writes it as a Windows .cur file.

The hand is kept below as pixel art, one row of text per pixel row: "X" is
black (the outline), "o" white (the fill), "." transparent. The cursor is
32 x 32 pixels, monochrome, with its hot spot on the fingertip.

    make_cursor.py OUTPUT.cur
"""
import struct
import sys

SIZE = 32
HOT_SPOT = (6, 1)  # x, y: the white tip of the pointing finger

HAND = """
......XX
.....XooX
.....XooX
.....XooX
.....XooX
.....XooXXX
.....XooXooXXX
.....XooXooXooXX
.....XooXooXooXoX
.XX..XooXooXooXoX
XooX.XooooooooooX
XoooXXooooooooooX
.XooXoooooooooooX
..XoooooooooooooX
..XoooooooooooooX
...XooooooooooooX
...XoooooooooooX
....XooooooooooX
....XooooooooooX
.....XooooooooX
.....XooooooooX
.....XXXXXXXXXX
"""


def pixel_rows():
    """The art as SIZE rows of SIZE characters, padded with transparency."""
    rows = HAND.strip("\n").split("\n")
    if len(rows) > SIZE or any(len(row) > SIZE or set(row) - set(".Xo") for row in rows):
        sys.exit("the hand must fit 32 x 32 and use only '.', 'X' and 'o'")
    rows = [row.ljust(SIZE, ".") for row in rows] + ["." * SIZE] * (SIZE - len(rows))
    x, y = HOT_SPOT
    if rows[y][x] != "o":
        sys.exit("the hot spot must lie on the fingertip")
    return rows


def bit_rows(rows, is_set):
    """One bit per pixel, most significant bit first, bottom row first; a
    row of 32 pixels is four bytes, already a multiple of four."""
    return b"".join(
        struct.pack(">I", sum(1 << (SIZE - 1 - x) for x, pixel in enumerate(row) if is_set(pixel)))
        for row in reversed(rows))


def cursor_file(rows):
    # Monochrome: the XOR bits pick black (0) or white (1) from the palette,
    # and the AND mask (1) leaves the screen as it is where the hand is not.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    image = (header + palette + bit_rows(rows, lambda pixel: pixel == "o")
             + bit_rows(rows, lambda pixel: pixel == "."))
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, HOT_SPOT[0], HOT_SPOT[1], len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as output:
        output.write(cursor_file(pixel_rows()))
