"""What the release checks read of a 32-bit PE program, through pefile
(python3-pefile): the headers the loader goes by, the base relocations, the
imports (delay-loaded ones too) and the resources (icon, manifest, version).
Used by check-papers.py and check-hardening.py.
"""
import os
import sys

try:
    import pefile
except ImportError:
    sys.exit("FAIL: python3-pefile is not installed (scripts/deps/install-packages.sh installs it)")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from linker_map import layout_problem, read_layout, read_map  # noqa: E402

DIRECTORIES = [pefile.DIRECTORY_ENTRY[name] for name in (
    "IMAGE_DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT", "IMAGE_DIRECTORY_ENTRY_RESOURCE",
    "IMAGE_DIRECTORY_ENTRY_BASERELOC")]
DYNAMIC_BASE = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"]
NX_COMPAT = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
NO_SEH = pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NO_SEH"]
RELOCS_STRIPPED = pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]
I386 = pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]
GUI = pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]
RT_ICON, RT_GROUP_ICON = pefile.RESOURCE_TYPE["RT_ICON"], pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
RT_VERSION, RT_MANIFEST = pefile.RESOURCE_TYPE["RT_VERSION"], pefile.RESOURCE_TYPE["RT_MANIFEST"]
RELOCATION_PADDING = pefile.RELOCATION_TYPE["IMAGE_REL_BASED_ABSOLUTE"]  # fills a block to 32 bits
SECTION_CODE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_CODE"]
SECTION_EXECUTE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]
# An icon group's header and each of its entries (GRPICONDIR, GRPICONDIRENTRY).
ICON_GROUP = ("GRPICONDIR", ("H,Reserved", "H,Type", "H,Count"))
ICON_GROUP_ENTRY = ("GRPICONDIRENTRY", ("B,Width", "B,Height", "B,ColorCount", "B,Reserved", "H,Planes",
                                        "H,BitCount", "I,BytesInRes", "H,Id"))


def read(path):
    """The program with the directories that the checks read parsed;
    raises ValueError when it is no 32-bit PE program."""
    try:
        pe = pefile.PE(path, fast_load=True)
    except (pefile.PEFormatError, OSError) as e:
        raise ValueError("not a 32-bit (i386) PE file: %s" % e)
    if pe.FILE_HEADER.Machine != I386 or pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE:
        raise ValueError("not a 32-bit (i386) PE file")
    pe.parse_data_directories(directories=DIRECTORIES)
    return pe


def section_name(section):
    return section.Name.rstrip(b"\0").decode("ascii", "replace")


def executable(section):
    return bool(section.Characteristics & (SECTION_CODE | SECTION_EXECUTE))


def base_relocations(pe):
    """How many addresses the base relocation directory has the loader fix
    up when it moves the image; raises ValueError on a directory that is
    missing or that pefile cannot read whole."""
    directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if directory.VirtualAddress == 0 or directory.Size == 0:
        raise ValueError("the header has no base relocation directory")
    blocks = getattr(pe, "DIRECTORY_ENTRY_BASERELOC", [])
    read_size = sum(block.struct.SizeOfBlock for block in blocks)
    if read_size != directory.Size:
        raise ValueError("the base relocation directory of %d bytes reads as blocks of %d (%s)" % (
            directory.Size, read_size, "; ".join(pe.get_warnings()) or "no warning"))
    return sum(1 for block in blocks for entry in block.entries if entry.type != RELOCATION_PADDING)


def dll_name(entry):
    return entry.dll.decode("ascii", "replace").lower()


def imports(pe):
    """The DLLs of the import table, lower case."""
    return sorted({dll_name(e) for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])})


def delay_imports(pe, descriptors=()):
    """The DLLs that the program loads on first use, lower case: those of
    the delay import directory, and those of the descriptors at the given
    addresses (GNU ld leaves the directory empty and puts dlltool's
    descriptors among the data)."""
    found = {dll_name(e) for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])}
    for address in descriptors:
        entries = pe.parse_delay_import_directory(address - pe.OPTIONAL_HEADER.ImageBase, 0)
        if not entries:
            raise ValueError("the delay import descriptor at 0x%x cannot be read" % address)
        found.add(dll_name(entries[0]))
    return sorted(found)


def resources(pe, kind):
    """{id or name: bytes} of every resource of the type, in its first language."""
    found, root = {}, getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in root.entries if root else []:
        if entry.id != kind:
            continue
        for resource in entry.directory.entries:
            language = resource.directory.entries[0].data.struct
            found[resource.id if resource.name is None else str(resource.name)] = pe.get_data(
                language.OffsetToData, language.Size)
    return found


def icon_problem(pe):
    """Why the program has no icon that Windows can show, or None: an icon
    group whose every image is there."""
    groups, images = resources(pe, RT_GROUP_ICON), resources(pe, RT_ICON)
    if not groups:
        return "no icon"
    for name, data in groups.items():
        header = pefile.Structure(ICON_GROUP)
        header.__unpack__(data[:header.sizeof()])
        if header.Type != 1 or header.Count == 0:
            return "the icon group %s holds no icon" % name
        for k in range(header.Count):
            entry = pefile.Structure(ICON_GROUP_ENTRY)
            at = header.sizeof() + k * entry.sizeof()
            if at + entry.sizeof() > len(data):
                return "the icon group %s ends before its image %d" % (name, k + 1)
            entry.__unpack__(data[at:at + entry.sizeof()])
            if len(images.get(entry.Id, b"")) != entry.BytesInRes or entry.BytesInRes == 0:
                return "the icon group %s names an image (%d) that the program does not hold whole" % (name, entry.Id)
    return None


def version_text(most, least):
    return "%d.%d.%d.%d" % (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)


def version_resource(pe):
    """What the version resource says: {FixedFileVersion, FixedProductVersion
    (a.b.c.d), and every string of every string table}; None when there is
    none; raises ValueError when pefile cannot read it."""
    if not resources(pe, RT_VERSION):
        return None
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        raise ValueError("no fixed file information")
    fixed = pe.VS_FIXEDFILEINFO[0]
    fields = {"FixedFileVersion": version_text(fixed.FileVersionMS, fixed.FileVersionLS),
              "FixedProductVersion": version_text(fixed.ProductVersionMS, fixed.ProductVersionLS)}
    for info in pe.FileInfo[0] if getattr(pe, "FileInfo", None) else []:
        if getattr(info, "Key", None) == b"StringFileInfo":
            for table in info.StringTable:
                for name, text in table.entries.items():
                    fields.setdefault(name.decode("utf-8", "replace"), text.decode("utf-8", "replace"))
    return fields


def sections(pe):
    """[(name, RVA, virtual size, size in the file)] of the program's sections."""
    return [(section_name(s), s.VirtualAddress, s.Misc_VirtualSize, s.SizeOfRawData) for s in pe.sections]


def map_problem(pe, map_path):
    """(the map's layout, its input sections, why it is not the program's or
    None), read from the map at map_path (linker_map.py)."""
    with open(map_path, encoding="utf-8", errors="replace") as f:
        lines = f.readlines()
    layout, entries = read_layout(lines), list(read_map(lines))
    return layout, entries, layout_problem(layout, entries, pe.OPTIONAL_HEADER.ImageBase,
                                           pe.OPTIONAL_HEADER.AddressOfEntryPoint, sections(pe))
