#!/usr/bin/env python3
"""Takes the base relocations from a linked program in one of the ways that
leave its .reloc section in place, as a tool that rewrites the headers
could:
    break_relocations.py PROGRAM.exe no-reloc-directory|empty-reloc-directory|relocs-stripped
"""
import struct
import sys

path, how = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    data = bytearray(f.read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional = pe + 24
directory = optional + 96 + 8 * 5  # the base relocation directory
rva, size = struct.unpack_from("<II", data, directory)
if how == "no-reloc-directory":
    struct.pack_into("<II", data, directory, 0, 0)
elif how == "empty-reloc-directory":
    # One block left, with no relocation in it.
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    for i in range(count):
        at = optional + optional_size + 40 * i
        virtual_size, section_rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 8)
        if section_rva <= rva < section_rva + virtual_size:
            struct.pack_into("<I", data, raw_offset + rva - section_rva + 4, 8)
    struct.pack_into("<II", data, directory, rva, 8)
elif how == "relocs-stripped":
    characteristics = pe + 22
    struct.pack_into("<H", data, characteristics, struct.unpack_from("<H", data, characteristics)[0] | 0x0001)
else:
    sys.exit("unknown way " + how)
with open(path, "wb") as f:
    f.write(data)
