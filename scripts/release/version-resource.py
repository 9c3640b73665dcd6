#!/usr/bin/env python3
"""Prints what a program's version resource says, one "name=value" a line.

    wrestool -x --raw --type=16 program.exe | scripts/release/version-resource.py

The first lines are the fixed part (FixedFileVersion, FixedProductVersion, as
a.b.c.d); then every string of every string table ("ProductName=Tollimer").
Exits with 1 when the input is no version resource.
"""
import struct
import sys

FIXED_SIGNATURE = 0xFEEF04BD


def align4(offset):
    return (offset + 3) & ~3


def read_block(data, start):
    """One block: its key, its value (bytes), its children and where it ends."""
    if start + 6 > len(data):
        raise ValueError("block header past the end")
    length, value_length, value_type = struct.unpack_from("<HHH", data, start)
    end = start + length
    if length < 6 or end > len(data):
        raise ValueError("block length out of range")
    key_end = start + 6
    while True:
        if key_end + 2 > end:
            raise ValueError("key without terminator")
        if data[key_end:key_end + 2] == b"\0\0":
            break
        key_end += 2
    key = data[start + 6:key_end].decode("utf-16-le")
    offset = align4(key_end + 2)
    # Text values count their length in characters, binary ones in bytes.
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[offset:offset + value_bytes]
    if offset + value_bytes > end:
        raise ValueError("value past the end of its block")
    offset = align4(offset + value_bytes)
    children = []
    while offset < end:
        child = read_block(data, offset)
        children.append(child)
        offset = align4(child[3])
    return key, value, children, end


def version_text(most, least):
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


def main():
    data = sys.stdin.buffer.read()
    try:
        key, value, children, _ = read_block(data, 0)
        if key != "VS_VERSION_INFO" or len(value) < 52:
            raise ValueError("not a version resource")
        fields = struct.unpack_from("<13I", value)
        if fields[0] != FIXED_SIGNATURE:
            raise ValueError("no fixed file information")
    except (ValueError, UnicodeDecodeError, struct.error) as error:
        print(f"no version resource: {error}", file=sys.stderr)
        return 1
    print("FixedFileVersion=" + version_text(fields[2], fields[3]))
    print("FixedProductVersion=" + version_text(fields[4], fields[5]))
    for child_key, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, strings, _ in tables:
            for name, text, _, _ in strings:
                print(f"{name}={text.decode('utf-16-le').rstrip(chr(0))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
