#!/usr/bin/python3
"""Checks the release program's papers, read with pefile (pe_program.py):
a 32-bit Windows GUI program that imports, and loads on first use (delay
imports), only DLLs that every Windows system has, with its icon, a
manifest that asks for the common controls and names the supported Windows
versions (7 to 11), and a version resource (product name, file description,
copyright line) with the manifest's version.

    scripts/release/check-papers.py PROGRAM.exe PROGRAM.map

The linker map is read for the delay import descriptors that GNU ld leaves
out of the delay import directory (dlltool's, among the data), once it is
tied to the program (linker_map.layout_problem).

Prints "version=..." (the manifest's), "imports=..." and "delay-imports=...";
exits 1 with a line "FAIL: ..." on the first thing missing.
"""
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_program  # noqa: E402

SYSTEM_DLLS = {"kernel32", "user32", "gdi32", "advapi32", "shell32", "ole32", "oleaut32", "comctl32", "comdlg32",
               "wininet", "msvcrt", "shlwapi", "uxtheme", "version", "ws2_32"}
SUPPORTED_SYSTEMS = [
    ("Windows 7", "35138b9a-5d96-4fbd-8e2d-a2440225f93a"),
    ("Windows 8", "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38"),
    ("Windows 8.1", "1f676c76-80e1-4239-95bb-83d0f6d0da78"),
    ("Windows 10 and 11", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"),
]
ASSEMBLY = "{urn:schemas-microsoft-com:asm.v1}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
MANIFEST_ID = 1  # CREATEPROCESS_MANIFEST_RESOURCE_ID: the one the loader reads for a program
# What dlltool names a delay import descriptor, as the map shows it.
DELAY_DESCRIPTOR = re.compile(r"_*DELAY_IMPORT_DESCRIPTOR_\w+")


def fail(reason):
    print("FAIL: " + reason, file=sys.stderr)
    sys.exit(1)


def check_imports(pe, descriptors):
    imports = pe_program.imports(pe)
    if not imports:
        fail("no import table found")
    try:
        delayed = pe_program.delay_imports(pe, descriptors)
    except ValueError as e:
        fail(str(e))
    for how, dlls in (("imports", imports), ("delay-loads", delayed)):
        for dll in dlls:
            if not dll.endswith(".dll") or dll[:-4] not in SYSTEM_DLLS:
                fail("%s %s, which is not a system DLL" % (how, dll))
    return imports, delayed


def manifest_version(pe):
    """The program's version as its manifest gives it, after checking what
    the manifest must ask for."""
    manifests = pe_program.resources(pe, pe_program.RT_MANIFEST)
    if MANIFEST_ID not in manifests:
        fail("no application manifest")
    try:
        root = ElementTree.fromstring(manifests[MANIFEST_ID])
    except ElementTree.ParseError as e:
        fail("the manifest is no XML that can be read: %s" % e)
    identities = {i.get("name"): i for i in root.iter(ASSEMBLY + "assemblyIdentity")}
    dependencies = [i.get("name") for d in root.iter(ASSEMBLY + "dependentAssembly")
                    for i in d.iter(ASSEMBLY + "assemblyIdentity")]
    if "Microsoft.Windows.Common-Controls" not in dependencies:
        fail("the manifest does not ask for the common controls")
    systems = {(s.get("Id") or "").lower() for s in root.iter(COMPATIBILITY + "supportedOS")}
    for name, identifier in SUPPORTED_SYSTEMS:
        if "{%s}" % identifier not in systems:
            fail("the manifest does not name %s as a supported system" % name)
    # The program's own identity, not the common controls' (a dependency).
    own = root.find(ASSEMBLY + "assemblyIdentity")
    if own is None or own.get("name") != "Tollimer" or not re.fullmatch(r"[0-9.]+", own.get("version") or ""):
        fail("the manifest carries no version of the program")
    return own.get("version")


def check_version_resource(pe, version):
    try:
        fields = pe_program.version_resource(pe)
    except ValueError as e:
        fail("the version resource cannot be read: %s" % e)
    if fields is None:
        fail("no version resource")
    if fields.get("ProductName") != "Tollimer":
        fail("the version resource's product name is not Tollimer")
    if not fields.get("FileDescription"):
        fail("the version resource has no file description")
    if not fields.get("LegalCopyright"):
        fail("the version resource has no copyright line")
    for name in ("FixedFileVersion", "FixedProductVersion", "FileVersion", "ProductVersion"):
        if fields.get(name) != version:
            fail("the version resource's %s (%s) is not the manifest's version %s" % (name, fields.get(name), version))


def main(exe, map_path):
    try:
        pe = pe_program.read(exe)
    except ValueError as e:
        fail(str(e))
    if pe.OPTIONAL_HEADER.Subsystem != pe_program.GUI:
        fail("not a GUI subsystem program")
    (_, _, _, symbols), _, problem = pe_program.map_problem(pe, map_path)
    if problem:
        fail(problem)
    imports, delayed = check_imports(pe, [a for name, a in symbols.items() if DELAY_DESCRIPTOR.fullmatch(name)])
    problem = pe_program.icon_problem(pe)
    if problem:
        fail(problem)
    version = manifest_version(pe)
    check_version_resource(pe, version)
    print("version=" + version)
    print("imports=" + " ".join(imports))
    print("delay-imports=" + " ".join(delayed))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
