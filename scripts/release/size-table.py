#!/usr/bin/env python3
"""Where the bytes of a program linked by GNU ld go, from its linker map.

    scripts/release/size-table.py build/win32/tollimer.map build/win32/tollimer.exe
    scripts/release/size-table.py --by-member build/win32/tollimer.map   # the biggest objects

Every input section the link kept is counted once, by where it came from
(our code, each library, the runtimes) and by what it is: code and data, or
unwind tables (.eh_frame). The program's resources, import tables and base
relocations are made by the linker and counted on their own; what the file
holds beyond all sections is the PE headers and the padding of each section
to the file alignment. Our code is what the build's compile commands made
(compile_commands.json of the build folder that holds the map).
"""
import re
import sys

import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from linker_map import NOT_IN_FILE, SKIPPED_PREFIXES, UNWIND_SECTIONS, LinkedFiles, build_folder, read_map  # noqa: E402


def main(argv):
    by_member = "--by-member" in argv
    args = [a for a in argv if a != "--by-member"]
    with open(args[0], encoding="utf-8", errors="replace") as f:
        entries = list(read_map(f))
    exe = args[1] if len(args) > 1 else None
    origin = LinkedFiles(build_folder(args[0])).origin

    code, unwind, linker_made, members = {}, {}, {}, {}
    for out, _, _, size, path in entries:
        if size == 0 or out is None or out in NOT_IN_FILE or out.startswith(SKIPPED_PREFIXES):
            continue
        if out in (".rsrc", ".idata", ".reloc") or out.startswith(".idata"):
            label = {".rsrc": "resources (icon, cursor, manifest, version)",
                     ".reloc": "base relocations (for ASLR)"}.get(out, "import tables")
            if out == ".idata" and "import stubs" != origin(path):
                label = "import tables"
            linker_made[label] = linker_made.get(label, 0) + size
            continue
        where = origin(path)
        table = unwind if out.startswith(UNWIND_SECTIONS) else code
        table[where] = table.get(where, 0) + size
        members[path] = members.get(path, 0) + size

    if by_member:
        for path, size in sorted(members.items(), key=lambda kv: -kv[1])[:40]:
            print(f"{size:8d}  {path}")
        return 0

    rows = sorted(set(code) | set(unwind), key=lambda k: -(code.get(k, 0) + unwind.get(k, 0)))
    print("| from | code and data | unwind tables | total |")
    print("|---|---:|---:|---:|")
    total = 0
    for name in rows:
        c, u = code.get(name, 0), unwind.get(name, 0)
        total += c + u
        print(f"| {name} | {c:,} | {u:,} | {c + u:,} |")
    for name, size in sorted(linker_made.items(), key=lambda kv: -kv[1]):
        total += size
        print(f"| {name} | | | {size:,} |")
    if exe:
        file_size = os.path.getsize(exe)
        print(f"| PE headers, section padding | | | {file_size - total:,} |")
        print(f"| **{os.path.basename(exe)}** | | | **{file_size:,}** |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
