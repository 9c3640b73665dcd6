"""Reading a linker map of GNU ld: every input section the link kept, with
its place in the program and the file it came from, and which part of the
program (our code, a library, a runtime) that file belongs to. Used by
size-table.py and check-hardening.py.

Our code is known by the build's compile commands (compile_commands.json in
the build folder, which CMake writes): an object is ours when its bytes are
those of an object that one of them wrote, whether the link took it from
its build path or from a static library of the build. No folder or file
name makes an object ours. Paths are compared as the files they name
(resolved), so that a build reached through a symbolic link is the same
build as at its real path.

The map is tied to the program before anything is read from it
(layout_problem): its image base, entry point and sections must be those of
the program's headers, as pefile reads them.
"""
import hashlib
import json
import os
import re
import shlex

# Output sections that are not in the file (zero-filled at load time) or not
# part of the program at all.
NOT_IN_FILE = {".bss", ".tls$ZZZ"}
SKIPPED_PREFIXES = (".debug", ".zdebug", "/DISCARD/")

OUR_CODE = "our code"
# The libraries that parse network data, by the archive they came from.
LIBRARIES = [
    ("libpng", re.compile(r"libpng[0-9]*\.a\(")),
    ("libjpeg", re.compile(r"libjpeg\.a\(")),
    ("zlib", re.compile(r"libz\.a\(")),
    # The test programs' framework, built by each Windows build from the
    # googletest package's sources.
    ("GoogleTest", re.compile(r"lib(gtest|gmock)(_main)?d?\.a\(")),
]
# The toolchain's runtimes; first match wins.
RUNTIMES = [
    ("C++ runtime (libstdc++)", re.compile(r"libstdc\+\+\.a\(|libsupc\+\+\.a\(")),
    ("thread runtime (winpthreads)", re.compile(r"libpthread\.a\(|libwinpthread\.a\(")),
    ("GCC runtime (libgcc, unwinder)", re.compile(r"libgcc(_eh)?\.a\(|crtbegin\.o|crtend\.o")),
    ("stack protection (libssp)", re.compile(r"libssp(_nonshared)?\.a\(")),
    ("C runtime (mingw-w64 crt)", re.compile(r"crt2u?\.o|libmingw32\.a\(|libmingwex\.a\(|libmoldname\.a\(")),
    # Every other library of mingw-w64's own folder: the import libraries of
    # the system's DLLs (kernel32, user32, wininet, msvcrt...).
    ("import stubs", re.compile(r"-w64-mingw32/lib/(\.\./lib/)?lib\w+\.a\(")),
]
UNWIND_SECTIONS = (".eh_frame", ".eh_fram", ".gcc_except_table")
COMPILE_COMMANDS = "compile_commands.json"


def memory_map(lines):
    """The lines of the map's memory map (the part after the linker script's
    heading), without empty ones."""
    started = False
    for line in lines:
        line = line.rstrip("\n")
        if line.startswith("Linker script and memory map"):
            started = True
        elif started and line:
            yield line


def read_map(lines):
    """Yields (output section, input section, address, size, file) for every input section."""
    out = None
    pending = None  # a long input section name alone on its line
    line_re = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    for line in memory_map(lines):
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


def read_layout(lines):
    """The map's account of the image: (image base or None, {output section: (address, size)},
    [(address, size) of the linker's own data words such as LONG], {symbol: address})."""
    base, sections, words, symbols = None, {}, [], {}
    pending = None  # an output section whose name filled its line
    for line in memory_map(lines):
        if not line.startswith(" "):
            m = re.match(r"^(\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line)
            if m:
                sections[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16))
                pending = None
            else:
                pending = line.split()[0]
            continue
        if pending is not None:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s*$", line)
            if m:
                sections[pending] = (int(m.group(1), 16), int(m.group(2), 16))
            pending = None
        m = re.match(r"^\s+0x([0-9a-f]+)\s+__image_base__ = ", line)
        if m:
            base = int(m.group(1), 16)
        m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(LONG|QUAD|SQUAD|SHORT|BYTE) ", line)
        if m:
            words.append((int(m.group(1), 16), int(m.group(2), 16)))
        m = re.match(r"^\s+0x([0-9a-f]+)\s+(\S+)\s*$", line)
        if m:
            symbols[m.group(2)] = int(m.group(1), 16)
    return base, sections, words, symbols


def archive_members(path):
    """Yields (name, contents) of every member of a GNU ar archive."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("%s is not an ar archive" % path)
    at, long_names = 8, b""
    while at + 60 <= len(data):
        header = data[at:at + 60]
        name, size = header[:16].decode().rstrip(), int(header[48:58])
        contents = data[at + 60:at + 60 + size]
        at += 60 + size + (size & 1)
        if name == "//":
            long_names = contents
        elif name in ("/", "/SYM64/"):
            continue
        elif name.startswith("/"):
            start = int(name[1:])
            yield long_names[start:long_names.index(b"/\n", start)].decode(), contents
        else:
            yield name.rstrip("/"), contents


def linked_file(path, build_dir):
    """(file, archive member or None) of a file as the map names it:
    `lib.a(member.o)` or `file.o`, relative to the folder the link ran in."""
    m = re.fullmatch(r"(.*\.a)\((.*)\)", path)
    file, member = (m.group(1), m.group(2)) if m else (path, None)
    return os.path.realpath(os.path.join(build_dir, file)), member


_archives = {}


def contents_of(path, build_dir):
    """Every content the map's file may stand for (an archive can hold two
    members of one name)."""
    file, member = linked_file(path, build_dir)
    if member is None:
        with open(file, "rb") as f:
            return [f.read()]
    if file not in _archives:
        _archives[file] = {}
        for name, contents in archive_members(file):
            _archives[file].setdefault(name, []).append(contents)
    return _archives[file].get(member, [])


def sha256(contents):
    return hashlib.sha256(contents).hexdigest()


def entry_object(entry):
    """(object path, arguments) of an entry of a compile_commands.json; the
    object path is None when the command names none."""
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    output = entry.get("output")
    if output is None and "-o" in arguments[:-1]:
        output = arguments[arguments.index("-o") + 1]
    if output is not None:
        output = os.path.normpath(os.path.join(entry["directory"], output))
    return output, arguments


def compile_records(path):
    """The entries of a compile_commands.json as (sha256, object path, arguments):
    the object's SHA-256 as recorded, or else of the object as it is now
    (entries whose object is not there are left out)."""
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    records = []
    for entry in entries:
        output, arguments = entry_object(entry)
        digest = entry.get("sha256")
        if digest is None and output is not None and os.path.isfile(output):
            with open(output, "rb") as f:
                digest = sha256(f.read())
        if digest is not None:
            records.append((digest, output, arguments))
    return records


def build_folder(path):
    """The CMake build folder that holds a file of its output, or None."""
    folder = os.path.dirname(os.path.realpath(path))
    while not os.path.isfile(os.path.join(folder, "CMakeCache.txt")):
        if folder == os.path.dirname(folder):
            return None
        folder = os.path.dirname(folder)
    return folder


class LinkedFiles:
    """Where the files that a link took come from, and how each was compiled
    where that is recorded: by the build's compile commands, and by a
    compile_commands.json beside a library (scripts/deps/build-deps.sh
    writes one with every object's SHA-256)."""

    def __init__(self, build_dir):
        self.build_dir = build_dir
        self.records = {}  # folder -> {sha256: [(object path, arguments)]}
        self.ours = {}  # file as the map names it -> [(object path, arguments)] or [] when not ours

    def _records_in(self, folder):
        if folder not in self.records:
            path = os.path.join(folder, COMPILE_COMMANDS)
            found = {}
            if os.path.isfile(path):
                for digest, output, arguments in compile_records(path):
                    found.setdefault(digest, []).append((output, arguments))
            self.records[folder] = found
        return self.records[folder]

    def _matches(self, path, records):
        """The records whose object is the file, by its bytes (and its name:
        an archive member is named after the object it was made from)."""
        file, member = linked_file(path, self.build_dir or ".")
        found = []
        for contents in contents_of(path, self.build_dir or "."):
            matches = [(output, arguments) for output, arguments in records.get(sha256(contents), [])
                       if (member is None and os.path.realpath(output) == file) or os.path.basename(output) == member]
            if not matches:
                return []
            found += matches
        return found

    def compiled_by_us(self, path):
        """The build's compile commands that made this file ([] when none did)."""
        if path not in self.ours:
            self.ours[path] = []
            if self.build_dir:
                try:
                    self.ours[path] = self._matches(path, self._records_in(self.build_dir))
                except OSError:
                    pass
        return self.ours[path]

    def how_compiled(self, path):
        """The recorded compile commands of a file of ours or of a library:
        [(object path, arguments)], [] when none is recorded."""
        found = self.compiled_by_us(path)
        if found:
            return found
        file, member = linked_file(path, self.build_dir or ".")
        if member is None:
            return []
        try:
            return self._matches(path, self._records_in(os.path.dirname(file)))
        except OSError:
            return []

    def origin(self, path):
        for name, pattern in LIBRARIES:
            if pattern.search(path):
                return name
        if self.compiled_by_us(path):
            return OUR_CODE
        for name, pattern in RUNTIMES:
            if pattern.search(path):
                return name
        return "other: " + path


STARTUP_ROUTINES = {"WinMainCRTStartup", "wWinMainCRTStartup", "mainCRTStartup", "wmainCRTStartup"}


def layout_problem(layout, entries, image_base, entry, sections):
    """Why the map is not the program's, or None: every section of the
    program is in the map where the headers put it, as large, and the
    map's image base and entry point are the program's. layout is
    read_layout's, entries read_map's; the program's side is its image
    base, entry point (an RVA) and [(name, RVA, virtual size, size in the
    file)] of its sections, from its headers."""
    base, in_map, words, symbols = layout

    def differs(what, value_in_map, in_program):
        return "the linker map is not this program's: %s is 0x%x in the map, 0x%x in the program" % (
            what, value_in_map, in_program)

    if base != image_base:
        return differs("the image base", base or 0, image_base)
    ends = {}
    for out, _, address, size, _ in entries:
        ends[out] = max(ends.get(out, 0), address + size)
    named = {name[:8]: name for name in in_map}
    for section, rva, virtual_size, raw_size in sections:
        name = named.get(section)
        if name is None:
            return "the linker map is not this program's: it has no section %s" % section
        address, size = in_map[name]
        if address != image_base + rva:
            return differs("the start of %s" % name, address, image_base + rva)
        if size != (raw_size or virtual_size):
            return differs("the size of %s" % name, size, raw_size or virtual_size)
        end = max([ends.get(name, address)] + [a + n for a, n in words if address <= a < address + size])
        if end - address != virtual_size:
            return differs("the contents of %s" % name, end - address, virtual_size)
    in_program = {s[0] for s in sections}
    for name, (address, size) in in_map.items():
        if size and address and name[:8] not in in_program and not name.startswith((".debug", ".zdebug", ".stab")):
            return "the linker map is not this program's: its section %s is not in the program" % name
    if not any(symbols.get(name) == image_base + entry for name in STARTUP_ROUTINES):
        return "the linker map is not this program's: no start-up routine at the entry point 0x%x" % (
            image_base + entry)
    return None
