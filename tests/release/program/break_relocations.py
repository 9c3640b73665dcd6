#!/usr/bin/python3
"""Takes the base relocations from a linked program in one of the ways that
leave its .reloc section in place, as a tool that rewrites the headers
could (with pefile):
    break_relocations.py PROGRAM.exe no-reloc-directory|empty-reloc-directory|torn-reloc-directory|relocs-stripped
"""
import sys

import pefile

path, how = sys.argv[1], sys.argv[2]
pe = pefile.PE(path, fast_load=True)  # only the headers are written back over the bytes
directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
if how == "no-reloc-directory":
    directory.VirtualAddress, directory.Size = 0, 0
elif how == "empty-reloc-directory":
    # One block left, with no relocation in it.
    pe.set_dword_at_rva(directory.VirtualAddress + 4, 8)
    directory.Size = 8
elif how == "torn-reloc-directory":
    # The directory ends inside its last block.
    directory.Size -= 4
elif how == "relocs-stripped":
    pe.FILE_HEADER.Characteristics |= pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]
else:
    sys.exit("unknown way " + how)
data = pe.write()
pe.close()
with open(path, "wb") as f:
    f.write(data)
