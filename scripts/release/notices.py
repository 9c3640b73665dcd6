#!/usr/bin/env python3
"""Writes the third-party notices of a program linked by GNU ld, from its
linker map: for every third-party component that the link took code from,
its licence and copyright notices, taken from what the program was built
with, so that their versions are the build's:

- a library that scripts/deps/build-deps.sh built (it lies under the folder
  above SOURCES): the unpacked Debian source it was built from
  (SOURCES/<folder>), its own licence files and its debian/copyright;
- a library or object of the toolchain: the Debian package that holds the
  file (dpkg -S) and its /usr/share/doc/<package>/copyright.

    scripts/release/notices.py [--sources build/deps/src] [--title TEXT] PROGRAM.map... NOTICES.txt

Given several maps (a set of programs shipped together), the notices cover
every component that any of them links.

The components, and which parts of the map (linker_map.py's origins) each
covers, are in COMPONENTS; check-notices.py holds an archive's notices to
them. A part of the map that belongs to no component gets no notice here,
and fails that check.
"""
import argparse
import glob
import os
import re
import subprocess
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from linker_map import OUR_CODE, LinkedFiles, build_folder, read_map  # noqa: E402


@dataclass
class Component:
    name: str
    origins: tuple          # linker_map.py's origins that belong to it
    source_folder: str = ""  # under SOURCES, when build-deps.sh builds it
    source_files: tuple = ()  # its licence files there, besides debian/copyright
    package_file: str = ""    # a file of the Debian package whose sources the build compiles
    extra_texts: tuple = ()   # (title, path) of texts its notices refer to
    statement: re.Pattern = None  # finds, in its texts, a sentence the notices must state


# libjpeg's licence (README.ijg, condition 2) wants the documentation of a
# program that carries its code in executable form to state that it "is based
# in part on the work of the Independent JPEG Group".
IJG_SENTENCE = re.compile(r'documentation must state that "([^"]+)"')

COMPONENTS = [
    Component("libjpeg-turbo", ("libjpeg",), "libjpeg-turbo", ("LICENSE.md", "README.ijg"),
              statement=IJG_SENTENCE),
    Component("libpng", ("libpng",), "libpng", ("LICENSE",)),
    Component("zlib", ("zlib",), "zlib", ("LICENSE",)),
    Component("mingw-w64 runtime and winpthreads",
              ("C runtime (mingw-w64 crt)", "thread runtime (winpthreads)", "import stubs")),
    Component("GCC runtime libraries (libstdc++, libgcc, libssp)",
              ("C++ runtime (libstdc++)", "GCC runtime (libgcc, unwinder)", "stack protection (libssp)"),
              extra_texts=(("The GNU General Public License, version 3, which the GCC Runtime Library "
                            "Exception above refers to", "/usr/share/common-licenses/GPL-3"),)),
    # Only in the test programs.
    Component("GoogleTest", ("GoogleTest",), package_file="/usr/src/googletest/CMakeLists.txt"),
]
OURS = OUR_CODE
# What the linker makes itself; no file.
LINKER_MADE = {"dll stuff"}
# The resources are the program's own: its icon, cursor, manifest and
# version, drawn and written by its build.
OWN_SECTIONS = {".rsrc"}


def heading(name):
    """The line that opens a component's notices; check-notices.py looks for it."""
    return "==== %s ====" % name


def statement_in(component, text):
    """The sentence that the component's licence text asks the notices to state, if any."""
    match = component.statement and component.statement.search(re.sub(r"\s+", " ", text))
    if not match:
        return None
    sentence = match.group(1)
    return sentence[0].upper() + sentence[1:] + "."


def component_of(part):
    return next((c for c in COMPONENTS if part in c.origins), None)


def linked_files(map_paths):
    """The files that the links took code or data from: {path: origin}, our
    code known by the compile commands of the build folder that holds each map."""
    files = {}
    for map_path in map_paths:
        with open(map_path, encoding="utf-8", errors="replace") as f:
            entries = list(read_map(f))
        origin = LinkedFiles(build_folder(map_path)).origin
        for out, _, _, size, path in entries:
            if size == 0 or path in LINKER_MADE or out in OWN_SECTIONS:
                continue
            part = origin(path)
            file = path.split("(", 1)[0]
            # An archive of ours may hold objects of another's; the other counts.
            if files.get(file) in (None, OURS):
                files[file] = part
    return files


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip()


def package_of(path):
    owner = run("dpkg-query", "-S", os.path.realpath(path)).split(":", 1)[0]
    return owner, run("dpkg-query", "-W", "-f", "${Version}", owner)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().rstrip("\n")


def texts_of(component, files, sources):
    """[(what it is, where it comes from, text)] and the versions, for one component."""
    deps = os.path.realpath(os.path.dirname(sources)) + os.sep
    texts, versions, seen = [], [], set()
    for path in sorted(files):
        if os.path.realpath(path).startswith(deps) and component.source_folder:
            folder = os.path.join(sources, component.source_folder)
            changelog = os.path.join(folder, "debian", "changelog")
            version = "Debian source %s %s" % (run("dpkg-parsechangelog", "-l", changelog, "-SSource"),
                                               run("dpkg-parsechangelog", "-l", changelog, "-SVersion"))
            wanted = [(name, os.path.join(folder, name))
                      for name in component.source_files + ("debian/copyright",)]
        else:
            package, package_version = package_of(component.package_file or path)
            version = "Debian package %s %s" % (package, package_version)
            wanted = [("/usr/share/doc/%s/copyright" % package,) * 2]
        if version not in versions:
            versions.append(version)
        for what, text_path in wanted:
            if os.path.realpath(text_path) not in seen:
                seen.add(os.path.realpath(text_path))
                texts.append((what, version, read(text_path)))
    for title, path in component.extra_texts:
        texts.append((title, "Debian package %s %s, %s" % (package_of(path) + (path,)), read(path)))
    return texts, versions


def write(map_paths, out_path, sources, title):
    files = linked_files(map_paths)
    by_component = {}
    for path, part in files.items():
        component = component_of(part)
        if component:
            by_component.setdefault(component.name, []).append(path)
    linked = [c for c in COMPONENTS if c.name in by_component]

    sections, summary, statements = [], [], []
    for component in linked:
        texts, versions = texts_of(component, by_component[component.name], sources)
        summary.append("  %-52s %s" % (component.name, "; ".join(versions)))
        for _, _, text in texts:
            sentence = statement_in(component, text)
            if sentence and sentence not in statements:
                statements.append(sentence)
        lines = [heading(component.name), "",
                 "Linked in from: " + ", ".join(sorted(os.path.basename(p) for p in by_component[component.name])),
                 "From: " + "; ".join(versions), ""]
        for what, where, text in texts:
            lines += ["---- %s (%s) ----" % (what, where), "", text, ""]
        sections.append("\n".join(lines))

    programs = "The program contains" if len(map_paths) == 1 else "The programs contain"
    head = [title + ": third-party notices", "",
            programs + " code of these components, linked in statically. The",
            "licence and copyright notices of each follow, as the Debian source or",
            "package that the build used carries them.", ""]
    head += summary + [""] + statements + [""]
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(head) + "\n" + "\n".join(sections))
    return [c.name for c in linked]


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sources", default=os.path.join(here, "..", "..", "build", "deps", "src"))
    parser.add_argument("--title", default="Tollimer")
    parser.add_argument("maps", nargs="+", metavar="map")
    parser.add_argument("out")
    args = parser.parse_args(argv)
    if not glob.glob(os.path.join(args.sources, "*", "debian", "changelog")):
        print("notices.py: no unpacked Debian sources in %s (scripts/deps/build-deps.sh unpacks them)"
              % args.sources, file=sys.stderr)
        return 1
    names = write(args.maps, args.out, args.sources, args.title)
    print("%s: the notices of %s" % (args.out, ", ".join(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
