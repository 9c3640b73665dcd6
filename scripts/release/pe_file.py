"""The headers of a 32-bit PE program, read from its bytes: what the loader
goes by (flags, entry point, image base, sections, the base relocations).
Used by check-hardening.py.
"""
import struct

RELOCS_STRIPPED = 0x0001  # file header characteristics
DYNAMIC_BASE, NX_COMPAT, NO_SEH = 0x0040, 0x0100, 0x0400  # DllCharacteristics
SECTION_CODE, SECTION_EXECUTE = 0x00000020, 0x20000000
BASE_RELOCATION_DIRECTORY = 5
RELOCATION_PADDING = 0  # IMAGE_REL_BASED_ABSOLUTE: fills a block to 32 bits


class Section:
    def __init__(self, name, virtual_size, rva, raw_size, raw_offset, flags):
        self.name, self.virtual_size, self.rva = name, virtual_size, rva
        self.raw_size, self.raw_offset, self.flags = raw_size, raw_offset, flags

    @property
    def executable(self):
        return bool(self.flags & (SECTION_CODE | SECTION_EXECUTE))


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = data = f.read()
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise ValueError("not a PE file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        _, count, _, _, _, optional_size, self.characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("not a 32-bit (PE32) program")
        self.entry = struct.unpack_from("<I", data, optional + 16)[0]
        self.image_base = struct.unpack_from("<I", data, optional + 28)[0]
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        directories = struct.unpack_from("<I", data, optional + 92)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i) for i in range(directories)]
        self.sections = []
        for i in range(count):
            at = optional + optional_size + 40 * i
            name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, at)
            flags = struct.unpack_from("<I", data, at + 36)[0]
            self.sections.append(Section(name.rstrip(b"\0").decode("ascii", "replace"), virtual_size, rva,
                                         raw_size, raw_offset, flags))

    def read(self, rva, size):
        """The bytes of the loaded image at rva (b"" where no section's file bytes lie)."""
        for s in self.sections:
            if s.rva <= rva and rva + size <= s.rva + min(s.virtual_size, s.raw_size):
                return self.data[s.raw_offset + rva - s.rva:s.raw_offset + rva - s.rva + size]
        return b""

    def base_relocations(self):
        """How many addresses the base relocation directory has the loader
        fix up when it moves the image; raises ValueError on a directory
        that is missing or cannot be read."""
        if len(self.directories) <= BASE_RELOCATION_DIRECTORY:
            raise ValueError("the header has no base relocation directory")
        rva, size = self.directories[BASE_RELOCATION_DIRECTORY]
        if rva == 0 or size == 0:
            raise ValueError("the header has no base relocation directory")
        table = self.read(rva, size)
        if len(table) != size:
            raise ValueError("the base relocation directory lies outside the file's sections")
        at, count = 0, 0
        while at < size:
            if at + 8 > size:
                raise ValueError("the base relocation directory ends inside a block")
            block_size = struct.unpack_from("<I", table, at + 4)[0]
            if block_size < 8 or at + block_size > size:
                raise ValueError("a block of the base relocation directory has a size of %d" % block_size)
            entries = struct.unpack_from("<%dH" % ((block_size - 8) // 2), table, at + 8)
            count += sum(1 for e in entries if e >> 12 != RELOCATION_PADDING)
            at += block_size
        return count
