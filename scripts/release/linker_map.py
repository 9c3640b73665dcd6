"""Reading a linker map of GNU ld: every input section the link kept, with
its place in the program and the file it came from, and which part of the
program (our code, a library, a runtime) that file belongs to. Used by
size-table.py and check-hardening.py.
"""
import re

# Output sections that are not in the file (zero-filled at load time) or not
# part of the program at all.
NOT_IN_FILE = {".bss", ".tls$ZZZ"}
SKIPPED_PREFIXES = (".debug", ".zdebug", "/DISCARD/")

# The origin of an input section, by the file it came from; first match wins.
ORIGINS = [
    ("libpng", re.compile(r"libpng[0-9]*\.a\(")),
    ("libjpeg", re.compile(r"libjpeg\.a\(")),
    ("zlib", re.compile(r"libz\.a\(")),
    # What CMake compiles (the libraries' objects are taken above).
    ("our code", re.compile(r"(^|/)(ui|web|logic)/|tollimer_|\.c(pp)?\.obj\)?$")),
    ("C++ runtime (libstdc++)", re.compile(r"libstdc\+\+\.a\(|libsupc\+\+\.a\(")),
    ("thread runtime (winpthreads)", re.compile(r"libpthread\.a\(|libwinpthread\.a\(")),
    ("GCC runtime (libgcc, unwinder)", re.compile(r"libgcc(_eh)?\.a\(|crtbegin\.o|crtend\.o")),
    ("stack protection (libssp)", re.compile(r"libssp(_nonshared)?\.a\(")),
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
    """Yields (output section, input section, address, size, file) for every input section."""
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
                yield out, name, int(m.group(1), 16), int(m.group(2), 16), m.group(3)
                continue
        m = line_re.match(line)
        if m and m.group(1) and not m.group(1).startswith("*"):
            yield out, m.group(1), int(m.group(2), 16), int(m.group(3), 16), m.group(4)
            continue
        m = re.match(r"^ (\.\S+)$", line)
        if m:
            pending = m.group(1)
