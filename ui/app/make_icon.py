#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico file.

The icon is described here as shapes on a unit square (a round badge with a
plus sign: "add a contact") and rendered separately at 16, 32 and 48 pixels,
so every size is drawn sharp. Each image is 4 bits per pixel with the 16
standard colours of the Windows palette, plus a 1-bit transparency mask.

    make_icon.py OUTPUT.ico
"""
import struct
import sys

# The 16 colours of the standard Windows palette (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
NAVY, TEAL, BLUE, CYAN, WHITE = 4, 6, 12, 14, 15
TRANSPARENT = None

SIZES = (16, 32, 48)


def colour_at(x, y):
    """Colour index of the point (x, y) of the unit square, or TRANSPARENT."""
    dx, dy = x - 0.5, y - 0.5
    distance = (dx * dx + dy * dy) ** 0.5
    if distance > 0.47:
        return TRANSPARENT
    if distance > 0.40:
        return NAVY  # the badge's rim
    arm, reach = 0.09, 0.25
    if (abs(dx) <= arm and abs(dy) <= reach) or (abs(dy) <= arm and abs(dx) <= reach):
        return WHITE  # the plus sign
    if dx + dy < -0.30:
        return CYAN  # light at the upper left
    if dx + dy > 0.30:
        return BLUE  # shade at the lower right
    return TEAL


def render(size):
    """Rows of colour indices, top row first; each pixel sampled at its centre."""
    return [[colour_at((column + 0.5) / size, (row + 0.5) / size) for column in range(size)]
            for row in range(size)]


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def image_data(pixels):
    """BITMAPINFOHEADER, palette, 4-bit colour rows and 1-bit mask rows, bottom row first."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", blue, green, red, 0) for red, green, blue in PALETTE)
    colour_rows, mask_rows = b"", b""
    for row in reversed(pixels):
        indices = [0 if p is TRANSPARENT else p for p in row]
        colour_rows += padded(bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2)))
        mask_bits = [1 if p is TRANSPARENT else 0 for p in row]
        mask_rows += padded(bytes(
            sum(bit << (7 - k) for k, bit in enumerate(mask_bits[i:i + 8])) for i in range(0, size, 8)))
    return header + palette + colour_rows + mask_rows


def icon_file(sizes):
    images = [image_data(render(size)) for size in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(images)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as output:
        output.write(icon_file(SIZES))
