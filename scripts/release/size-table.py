#!/usr/bin/env python3
"""Where the bytes of a program linked by GNU ld go, from its linker map.

    scripts/release/size-table.py build/win32/tollimer.map build/win32/tollimer.exe
    scripts/release/size-table.py --by-member build/win32/tollimer.map   # the biggest objects

Every input section the link kept is counted once, by where it came from
(our code, each library, the runtimes) and by what it is: code and data, or
unwind tables (.eh_frame). The program's resources, import tables and base
relocations are made by the linker and counted on their own; what the file
holds beyond all sections is the PE headers and the padding of each section
to the file alignment.
"""
import re
import sys

# Output sections that are not in the file (zero-filled at load time) or not
# part of the program at all.
NOT_IN_FILE = {".bss", ".tls$ZZZ"}
SKIPPED_PREFIXES = (".debug", ".zdebug", "/DISCARD/")

# The origin of an input section, by the file it came from; first match wins.
ORIGINS = [
    ("our code", re.compile(r"(^|/)(ui|web|logic)/|tollimer_|/main\.cpp\.obj$")),
    ("libpng", re.compile(r"libpng[0-9]*\.a\(")),
    ("libjpeg", re.compile(r"libjpeg\.a\(")),
    ("zlib", re.compile(r"libz\.a\(")),
    ("C++ runtime (libstdc++)", re.compile(r"libstdc\+\+\.a\(|libsupc\+\+\.a\(")),
    ("thread runtime (winpthreads)", re.compile(r"libpthread\.a\(|libwinpthread\.a\(")),
    ("GCC runtime (libgcc, unwinder)", re.compile(r"libgcc(_eh)?\.a\(|crtbegin\.o|crtend\.o")),
    ("import stubs", re.compile(r"lib(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|uuid|comctl32|"
                                r"comdlg32|wininet|msvcrt|winspool|shlwapi|uxtheme|version)\.a\(")),
    ("C runtime (mingw-w64 crt)", re.compile(r"crt2u?\.o|libmingw32\.a\(|libmingwex\.a\(|libmoldname\.a\(")),
]
UNWIND_SECTIONS = (".eh_frame", ".eh_fram", ".gcc_except_table")


def origin(path):
    for name, pattern in ORIGINS:
        if pattern.search(path):
            return name
    return "other: " + path


def read_map(lines):
    """Yields (output section, input section, size, file) for every input section."""
    out = None
    started = False
    pending = None  # a long input section name alone on its line
    line_re = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    for line in lines:
        line = line.rstrip("\n")
        if line.startswith("Linker script and memory map"):
            started = True
            continue
        if not started or not line:
            continue
        if not line.startswith(" "):
            out = line.split()[0]
            continue
        if pending is not None:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            name, pending = pending, None
            if m:
                yield out, name, int(m.group(2), 16), m.group(3)
                continue
        m = line_re.match(line)
        if m and m.group(1) and not m.group(1).startswith("*"):
            yield out, m.group(1), int(m.group(3), 16), m.group(4)
            continue
        m = re.match(r"^ (\.\S+)$", line)
        if m:
            pending = m.group(1)


def main(argv):
    by_member = "--by-member" in argv
    args = [a for a in argv if a != "--by-member"]
    with open(args[0], encoding="utf-8", errors="replace") as f:
        entries = list(read_map(f))
    exe = args[1] if len(args) > 1 else None

    code, unwind, linker_made, members = {}, {}, {}, {}
    for out, _, size, path in entries:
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
        import os
        file_size = os.path.getsize(exe)
        print(f"| PE headers, section padding | | | {file_size - total:,} |")
        print(f"| **{os.path.basename(exe)}** | | | **{file_size:,}** |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
