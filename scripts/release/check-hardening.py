#!/usr/bin/env python3
"""Checks that a 32-bit program is hardened, from the program itself and its
linker map (ld's -Map), and says what it found:

    scripts/release/check-hardening.py PROGRAM.exe PROGRAM.map

- ASLR and DEP: the PE flags DYNAMIC_BASE and NX_COMPAT, and base relocations
  for the loader to move the image with;
- SEH: the PE flag NO_SEH, and no code that registers an SEH handler (no
  instruction writes the handler list's head, fs:0) - the flag would make
  Windows refuse to call such a handler instead of being true;
- stack protection: functions that call __stack_chk_fail, in our code and in
  each library that parses network data (libjpeg, libpng, zlib) that is
  linked in;
- fortified C library calls: at least one checked function (__memcpy_chk and
  the like) linked in.

Exits 1 with a line "FAIL: ..." on the first thing missing.
"""
import bisect
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from linker_map import origin, read_map  # noqa: E402

OBJDUMP = "i686-w64-mingw32-objdump"
MUST_BE_PROTECTED = ("our code", "libjpeg", "libpng", "zlib")
DYNAMIC_BASE, NX_COMPAT, NO_SEH = 0x0040, 0x0100, 0x0400


def fail(reason):
    print("FAIL: " + reason, file=sys.stderr)
    sys.exit(1)


def objdump(*args):
    return subprocess.run([OBJDUMP, *args], check=True, capture_output=True, text=True).stdout


def main(exe, map_path):
    headers = objdump("-p", "-h", exe)
    flags = re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)", headers, re.M)
    if not flags:
        fail("no DllCharacteristics in the PE header")
    flags = int(flags.group(1), 16)
    if not flags & DYNAMIC_BASE:
        fail("the PE flag DYNAMIC_BASE (ASLR) is not set")
    if not re.search(r"^\s*\d+\s+\.reloc\s", headers, re.M):
        fail("no base relocations (.reloc): the image cannot be moved for ASLR")
    if not flags & NX_COMPAT:
        fail("the PE flag NX_COMPAT (DEP) is not set")
    if not flags & NO_SEH:
        fail("the PE flag NO_SEH is not set")

    code = objdump("-d", "--no-show-raw-insn", exe)
    registering = [line.strip() for line in code.splitlines() if re.search(r",%fs:0x0\s*$", line)]
    if registering:
        fail("the program registers an SEH handler (%s) yet says NO_SEH" % registering[0])

    with open(map_path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    symbols = dict((name, int(address, 16)) for address, name in
                   re.findall(r"^\s+0x([0-9a-f]+)\s+(\S+)\s*$", text, re.M))
    sections = sorted((address, size, path) for out, _, address, size, path in read_map(text.splitlines(True))
                      if out == ".text" and size > 0)
    starts = [s[0] for s in sections]

    def section_at(address):
        i = bisect.bisect_right(starts, address) - 1
        if i >= 0 and address < sections[i][0] + sections[i][1]:
            return sections[i]
        return None

    linked = {origin(path) for _, _, path in sections}
    protected = {}
    fail_address = symbols.get("__stack_chk_fail")
    if fail_address is not None:
        call = re.compile(r"^\s*([0-9a-f]+):\s+call\s+0x%x\s*$" % fail_address)
        for line in code.splitlines():
            m = call.match(line)
            section = m and section_at(int(m.group(1), 16))
            if section:
                protected.setdefault(origin(section[2]), set()).add(section)
    if "our code" not in linked:
        fail("the map shows none of our code")
    for group in MUST_BE_PROTECTED:
        if group in linked and not protected.get(group):
            fail("%s has no stack protection (no function calls __stack_chk_fail)" % group)
    checked = sorted(name for name in symbols if re.fullmatch(r"__\w+_chk", name) and name != "__stack_chk_fail")
    if not checked:
        fail("no fortified C library call is linked in (_FORTIFY_SOURCE)")

    print("hardened: ASLR, DEP, NO_SEH with no SEH handler registered; stack protection in %s; fortified calls %s" % (
        ", ".join("%s (%d functions)" % (g, len(protected[g])) for g in MUST_BE_PROTECTED if g in protected),
        ", ".join(checked)))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
