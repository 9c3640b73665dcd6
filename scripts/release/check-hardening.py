#!/usr/bin/python3
"""Checks that a 32-bit program is hardened, from the program itself, its
linker map (ld's -Map) and how each of its objects was compiled, and says
what it found:

    scripts/release/check-hardening.py PROGRAM.exe PROGRAM.map

- ASLR and DEP: the PE flags DYNAMIC_BASE and NX_COMPAT, and base
  relocations for the loader to move the image with: a relocation directory
  that holds relocations, and the relocations-stripped flag clear;
- the map is this program's: its image base, entry point and sections
  (where each starts, how much it holds, how much of the file it takes)
  are those of the program's headers (linker_map.layout_problem); nothing
  else is read from it before;
- SEH: the PE flag NO_SEH, and no code that could register an SEH handler
  (x86_code.py, on the code sections decoded by capstone): no instruction
  that uses the fs segment other than to read it, and no write through the
  thread block's self-pointer or the SEH list's head once loaded, however
  it moves on; the flag would make Windows refuse to call such a handler
  instead of being true;
- where the code comes from: every input section of code is our code (an
  object that the build's compile commands made), libjpeg, libpng, zlib or
  one of the toolchain's runtimes;
- stack protection and fortified calls: every object of our code and of
  libjpeg, libpng and zlib that the program links was compiled with
  -fstack-protector-strong (or -all) and -D_FORTIFY_SOURCE=2 with
  optimisation, read from its compile command (the build's
  compile_commands.json, and the one beside the libraries that
  scripts/deps/build-deps.sh writes, matched by the object's bytes);
  and in the code itself, in each of those four, functions that load the
  stack canary and call __stack_chk_fail;
- fortified calls: a call of a checked C library function (__memcpy_chk and
  the like) from our code or the libraries.

The program's headers are read with pefile (pe_program.py). Exits 1 with
a line "FAIL: ..." on the first thing missing.
"""
import bisect
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from linker_map import OUR_CODE, LinkedFiles, build_folder, linked_file  # noqa: E402
import pe_program  # noqa: E402
from pe_program import DYNAMIC_BASE, NO_SEH, NX_COMPAT, RELOCS_STRIPPED  # noqa: E402
from x86_code import decode, seh_registrations  # noqa: E402

MUST_BE_PROTECTED = (OUR_CODE, "libjpeg", "libpng", "zlib")
# What the linker puts into the code section that is not code: the lists of
# constructors and destructors and the C++ exception tables.
DATA_IN_CODE = re.compile(r"\.ctors?(\..*)?|\.dtors?(\..*)?|\.gcc_except_table(\..*)?|\.gcc_exc")
STACK_PROTECTORS = ("-fstack-protector", "-fstack-protector-strong", "-fstack-protector-all",
                    "-fstack-protector-explicit", "-fno-stack-protector")


def fail(reason):
    print("FAIL: " + reason, file=sys.stderr)
    sys.exit(1)


def check_flags(pe):
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    if not flags & DYNAMIC_BASE:
        fail("the PE flag DYNAMIC_BASE (ASLR) is not set")
    try:
        relocations = pe_program.base_relocations(pe)
    except ValueError as e:
        fail("no base relocations: %s, so the image cannot be moved for ASLR" % e)
    if relocations == 0:
        fail("no base relocations: the base relocation directory holds none, so the image cannot be moved for ASLR")
    if pe.FILE_HEADER.Characteristics & RELOCS_STRIPPED:
        fail("the PE header says that the relocations are stripped: the image cannot be moved for ASLR")
    if not flags & NX_COMPAT:
        fail("the PE flag NX_COMPAT (DEP) is not set")
    if not flags & NO_SEH:
        fail("the PE flag NO_SEH is not set")
    return relocations


def code_ranges(pe, entries, words):
    """[(start, stop)] of the program's code: its executable sections without
    what the linker puts there that is not code."""
    data = sorted([(address, address + size) for _, name, address, size, _ in entries
                   if size and DATA_IN_CODE.fullmatch(name)] + [(a, a + s) for a, s in words])
    ranges = []
    base = pe.OPTIONAL_HEADER.ImageBase
    for s in pe.sections:
        if not pe_program.executable(s):
            continue
        start, stop = base + s.VirtualAddress, base + s.VirtualAddress + s.Misc_VirtualSize
        for data_start, data_stop in data:
            if start <= data_start < stop:
                if data_start > start:
                    ranges.append((start, data_start))
                start = max(start, data_stop)
        if start < stop:
            ranges.append((start, stop))
    return ranges


def check_build_is_current(build_dir, exe):
    """The build's compile commands say how the program's objects were
    compiled only if none of them is out of date (a build folder configured
    anew has new commands and old objects until it is built)."""
    if build_dir is None or not os.path.isfile(os.path.join(build_dir, "build.ninja")):
        fail("%s is not in a Ninja build folder of CMake, so how its objects were compiled is not known" % exe)
    plan = subprocess.run(["ninja", "-C", build_dir, "-n", os.path.relpath(os.path.realpath(exe), build_dir)],
                          capture_output=True, text=True)
    if plan.returncode != 0 or "no work to do" not in plan.stdout:
        fail("%s is out of date in its build folder, whose compile commands need not be those that made its "
             "objects: build it first" % exe)


def stack_protection(arguments):
    """The stack protector option of a compile command: the last one wins."""
    chosen = [a for a in arguments if a in STACK_PROTECTORS]
    return chosen[-1] if chosen else None


def fortification(arguments):
    """(the _FORTIFY_SOURCE level, whether the command optimises): the last of each wins."""
    level, optimised = 0, False
    for k, a in enumerate(arguments):
        if a in ("-D", "-U") and k + 1 < len(arguments):
            a = a + arguments[k + 1]
        m = re.fullmatch(r"-D_FORTIFY_SOURCE(?:=(\d+))?", a)
        if m:
            level = int(m.group(1) or 1)
        elif a == "-U_FORTIFY_SOURCE":
            level = 0
        elif re.fullmatch(r"-O\w*", a):
            optimised = a != "-O0"
    return level, optimised


def check_compile_flags(files, linked_by_group):
    """Every object of the groups was compiled with full stack protection and fortified calls."""
    for group in MUST_BE_PROTECTED:
        for path in sorted(linked_by_group.get(group, ())):
            records = files.how_compiled(path)
            if not records:
                fail("%s: no record of how %s was compiled (a compile_commands.json in the build folder or "
                     "beside the library, with the object's bytes)" % (group, path))
            for output, arguments in records:
                protector = stack_protection(arguments)
                if protector not in ("-fstack-protector-strong", "-fstack-protector-all"):
                    fail("%s has no full stack protection: %s was compiled %s" % (
                        group, output, "with " + protector if protector else "without -fstack-protector-strong"))
                level, optimised = fortification(arguments)
                if level < 2 or not optimised:
                    fail("%s is not all fortified: %s was compiled %s" % (
                        group, output, "without optimisation" if level >= 2 else "without -D_FORTIFY_SOURCE=2"))


class CodePieces:
    """The input sections of code that the map places in the program, and
    where each came from."""

    def __init__(self, pe, entries, files):
        executable = {pe_program.section_name(s) for s in pe.sections if pe_program.executable(s)}
        self.pieces = sorted((address, size, path) for out, name, address, size, path in entries
                             if out[:8] in executable and size > 0 and not DATA_IN_CODE.fullmatch(name))
        self.starts = [p[0] for p in self.pieces]
        self.files = files

    def at(self, address):
        """(the piece that holds the address, its origin), or (None, None)."""
        k = bisect.bisect_right(self.starts, address) - 1
        if k >= 0 and address < self.pieces[k][0] + self.pieces[k][1]:
            return self.pieces[k], self.files.origin(self.pieces[k][2])
        return None, None


def check_code_origins(code, files, linked_by_group):
    for _, _, path in code.pieces:
        if files.origin(path).startswith("other: "):
            fail("code from %s, which is neither our code (no compile command of the build made it) "
                 "nor a known library or runtime" % linked_file(path, files.build_dir or ".")[0])
    if OUR_CODE not in linked_by_group:
        fail("the map shows none of our code")


def check_canaries_and_checked_calls(instructions, code, symbols, linked_by_group):
    """In each group, functions that load the stack canary and call
    __stack_chk_fail; and calls of checked C library functions from the
    groups. Returns ({group: functions}, {checked function: calls})."""
    guard, stack_chk_fail = symbols.get("__stack_chk_guard"), symbols.get("__stack_chk_fail")
    checked = {address: name for name, address in symbols.items()
               if re.fullmatch(r"__\w+_chk", name) and not name.startswith("__stack_chk")}
    loads, fails, calls = set(), set(), {}
    for ins in instructions:
        piece, origin = code.at(ins.address)
        if piece is None:
            continue
        if guard is not None and guard in ins.absolute_addresses():
            loads.add(piece)
        target = ins.target()
        if target is not None and target == stack_chk_fail:
            fails.add(piece)
        if target in checked and origin in MUST_BE_PROTECTED:
            calls[checked[target]] = calls.get(checked[target], 0) + 1
    protected = {}
    for piece in loads & fails:
        protected.setdefault(code.at(piece[0])[1], set()).add(piece)
    for group in MUST_BE_PROTECTED:
        if group in linked_by_group and not protected.get(group):
            fail("%s has no stack protection in its code: no function loads the canary (__stack_chk_guard) "
                 "and calls __stack_chk_fail" % group)
    if not calls:
        fail("no fortified C library call is made: no call of a checked function (__memcpy_chk and the like) "
             "from our code or the libraries (_FORTIFY_SOURCE)")
    return protected, calls


def main(exe, map_path):
    try:
        pe = pe_program.read(exe)
    except ValueError as e:
        fail("%s: %s" % (exe, e))
    relocations = check_flags(pe)

    (_, _, words, symbols), entries, problem = pe_program.map_problem(pe, map_path)
    if problem:
        fail(problem)

    instructions = []
    base = pe.OPTIONAL_HEADER.ImageBase
    for start, stop in code_ranges(pe, entries, words):
        try:
            instructions += decode(pe.get_data(start - base, stop - start), start)
        except ValueError as e:
            fail("the code cannot be read whole: %s" % e)
    registering = seh_registrations(instructions)
    if registering:
        ins, why = registering[0]
        fail("code that could register an SEH handler, yet the program says NO_SEH: %s %s%s" % (
            ins, why, " (and %d more)" % (len(registering) - 1) if len(registering) > 1 else ""))

    files = LinkedFiles(build_folder(exe))
    check_build_is_current(files.build_dir, exe)
    linked_by_group = {}
    for _, _, _, _, path in entries:
        linked_by_group.setdefault(files.origin(path), set()).add(path)
    code = CodePieces(pe, entries, files)
    check_code_origins(code, files, linked_by_group)
    check_compile_flags(files, linked_by_group)
    protected, calls = check_canaries_and_checked_calls(instructions, code, symbols, linked_by_group)

    groups = [g for g in MUST_BE_PROTECTED if g in linked_by_group]
    print("hardened: ASLR (%d relocations), DEP, NO_SEH with no SEH handler registered (%d instructions read); "
          "compiled with -fstack-protector-strong and -D_FORTIFY_SOURCE=2: %s; the canary checked in %s; "
          "fortified calls: %s" % (
              relocations, len(instructions),
              ", ".join("%s (%d objects)" % (g, len(linked_by_group[g])) for g in groups),
              ", ".join("%s (%d functions)" % (g, len(protected[g])) for g in groups),
              ", ".join("%s (%d calls)" % (name, n) for name, n in sorted(calls.items()))))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
