#!/usr/bin/env python3
"""No static initializer of ours runs when kiv starts.

kiv is started once per hook, message and completion key press: whatever runs
before main() runs every time, for every mode, whether it needs it or not.
Our tables are constants or are built on first use by the mode that needs
them. This reads the functions that the binary's .init_array (and .ctors)
calls before main(), names each by the binary's symbol table, and fails on
any that our own code defines (any function defined in the objects of our
libraries and program given after it): the C and C++ runtimes' own are
listed, and allowed.

Usage: static_init_test.py BINARY OURS...   (OURS: static libraries, objects
or shared libraries of ours; a shared library's own initializers are read too)
"""
import struct
import sys

SHT_SYMTAB, SHT_DYNSYM, SHT_RELA = 2, 11, 4
STT_FUNC = 2
R_X86_64_RELATIVE, R_AARCH64_RELATIVE = 8, 1027


class Elf:
    """The sections and function symbols of a 64-bit little-endian ELF file."""

    def __init__(self, data, name):
        if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
            raise ValueError(f"{name}: not a 64-bit little-endian ELF file")
        self.data, self.name = data, name
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
        self.sections = []
        for i in range(shnum):
            fields = struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize)
            self.sections.append({"name": fields[0], "type": fields[1], "addr": fields[3], "offset": fields[4],
                                  "size": fields[5], "link": fields[6], "entsize": fields[9]})
        names = self.sections[shstrndx] if shnum else None
        for section in self.sections:
            section["name"] = self.string(names, section["name"]) if names else ""

    def string(self, table, offset):
        start = table["offset"] + offset
        return self.data[start:self.data.index(b"\0", start)].decode("utf-8", "replace")

    def functions(self):
        """(name, address) of each function defined here, from .symtab, else .dynsym."""
        tables = [s for s in self.sections if s["type"] == SHT_SYMTAB] or \
                 [s for s in self.sections if s["type"] == SHT_DYNSYM]
        for table in tables:
            strings = self.sections[table["link"]]
            for at in range(table["offset"], table["offset"] + table["size"], 24):
                name, info, _, shndx, value, _ = struct.unpack_from("<IBBHQQ", self.data, at)
                if info & 0xF == STT_FUNC and shndx != 0 and name:
                    yield self.string(strings, name), value

    def initializers(self):
        """The addresses that .init_array and .ctors hold, relocated where the file is position-independent."""
        relative = {}
        for rela in (s for s in self.sections if s["type"] == SHT_RELA):
            for at in range(rela["offset"], rela["offset"] + rela["size"], 24):
                offset, info, addend = struct.unpack_from("<QQq", self.data, at)
                if info & 0xFFFFFFFF in (R_X86_64_RELATIVE, R_AARCH64_RELATIVE):
                    relative[offset] = addend
        out = []
        for section in self.sections:
            if section["name"] in (".init_array", ".ctors") or section["name"].startswith(".init_array."):
                for i in range(0, section["size"], 8):
                    value, = struct.unpack_from("<Q", self.data, section["offset"] + i)
                    value = relative.get(section["addr"] + i, value)
                    if value not in (0, 0xFFFFFFFFFFFFFFFF):
                        out.append(value)
        return out


def members(path):
    """The ELF files in `path`: itself, or the members of a static library."""
    with open(path, "rb") as file:
        data = file.read()
    if not data.startswith(b"!<arch>\n"):
        yield Elf(data, path)
        return
    at = 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        size = int(header[48:58].decode().strip())
        body = data[at + 60:at + 60 + size]
        name = header[:16].decode().strip()
        if body[:4] == b"\x7fELF":
            yield Elf(body, f"{path}({name})")
        at += 60 + size + (size & 1)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary, ours = sys.argv[1], sys.argv[2:]
    with open(binary, "rb") as file:
        head = file.read(6)
    if head[:4] != b"\x7fELF" or head[4] != 2 or head[5] != 1:
        print(f"static_init_test: {binary} is not a 64-bit little-endian ELF file, which this reads; skipped")
        return 77
    our_functions = set()
    binaries = [binary]
    for path in ours:
        for elf in members(path):
            our_functions.update(name for name, _ in elf.functions())
        if path.endswith(".so") or ".so." in path:
            binaries.append(path)
    failed = False
    for path in binaries:
        elf = next(members(path))
        by_address = {}
        for name, address in elf.functions():
            by_address.setdefault(address, []).append(name)
        entries = elf.initializers()
        print(f"{path}: {len(entries)} static initializers")
        for address in entries:
            names = by_address.get(address)
            if not names:
                print(f"  {address:#x}: no function of this address in the symbol table (stripped?)")
                failed = True
            elif any(name in our_functions for name in names):
                print(f"  {address:#x}: {' '.join(names)}: OURS, which runs at every start")
                failed = True
            else:
                print(f"  {address:#x}: {' '.join(names)}")
    if failed:
        print("static_init_test: a static initializer of ours, or one that cannot be told: make the table "
              "constexpr or constinit, or build it on first use in the mode that needs it")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
