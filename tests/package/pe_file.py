#!/usr/bin/env python3
"""Prints what a review of a 32-bit PE file looks at, one fact a line:

  machine 0xN            the COFF header's machine (0x14c: x86)
  timestamp N            the COFF header's time stamp
  characteristics 0xN    the COFF header's flags
  symbols N              its count of COFF symbols
  dll_characteristics 0xN
  image_base 0xN
  entry 0xN              the entry point's address (image base + RVA)
  directory NAME RVA SIZE   each data directory that is present
  section NAME FLAGS SIZE   each section: its characteristics and virtual size
  resource_type N        each type of the resource directory's first level
  debuglink NAME 0xCRC   the .gnu_debuglink section, when there is one

Usage: pe_file.py FILE
"""
import struct
import sys

DIRECTORIES = ["export", "import", "resource", "exception", "security", "basereloc", "debug",
               "architecture", "globalptr", "tls", "load_config", "bound_import", "iat",
               "delay_import", "clr", "reserved"]


def main(path):
    data = open(path, "rb").read()
    if data[:2] != b"MZ":
        sys.exit(f"pe_file: {path} is not a PE file")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"pe_file: {path} has no PE header")
    machine, sections, timestamp, symtab, symbols, optional_size, characteristics = \
        struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x10B:
        sys.exit(f"pe_file: {path} is not a 32-bit (PE32) image")
    entry_rva = struct.unpack_from("<I", data, optional + 16)[0]
    image_base = struct.unpack_from("<I", data, optional + 28)[0]
    dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
    directory_count = struct.unpack_from("<I", data, optional + 92)[0]
    print(f"machine 0x{machine:x}")
    print(f"timestamp {timestamp}")
    print(f"characteristics 0x{characteristics:x}")
    print(f"symbols {symbols}")
    print(f"dll_characteristics 0x{dll_characteristics:x}")
    print(f"image_base 0x{image_base:x}")
    print(f"entry 0x{image_base + entry_rva:x}")
    directories = {}
    for k in range(min(directory_count, 16)):
        rva, size = struct.unpack_from("<II", data, optional + 96 + 8 * k)
        if rva or size:
            directories[DIRECTORIES[k]] = (rva, size)
            print(f"directory {DIRECTORIES[k]} 0x{rva:x} {size}")

    # Section names longer than 8 characters are "/offset" into the COFF
    # string table behind the symbols.
    strings = symtab + 18 * symbols
    table = []
    for k in range(sections):
        at = optional + optional_size + 40 * k
        raw_name = data[at:at + 8].rstrip(b"\0").decode("ascii")
        if raw_name.startswith("/") and symtab:
            offset = strings + int(raw_name[1:])
            raw_name = data[offset:data.index(b"\0", offset)].decode("ascii")
        virtual_size, rva, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
        flags = struct.unpack_from("<I", data, at + 36)[0]
        table.append((raw_name, rva, max(virtual_size, raw_size), raw_at, raw_size))
        print(f"section {raw_name} 0x{flags:08x} {virtual_size}")

    def file_offset(rva):
        for _, start, size, raw_at, raw_size in table:
            if start <= rva < start + size and rva - start < raw_size:
                return raw_at + rva - start
        return None

    if "resource" in directories:
        root = file_offset(directories["resource"][0])
        named, numbered = struct.unpack_from("<HH", data, root + 12)
        for k in range(named + numbered):
            kind = struct.unpack_from("<I", data, root + 16 + 8 * k)[0]
            if not kind & 0x80000000:
                print(f"resource_type {kind}")

    for name, _, _, raw_at, raw_size in table:
        if name == ".gnu_debuglink":
            body = data[raw_at:raw_at + raw_size]
            end = body.index(b"\0")
            crc_at = (end + 4) & ~3
            crc = struct.unpack_from("<I", body, crc_at)[0]
            print(f"debuglink {body[:end].decode()} 0x{crc:08x}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: pe_file.py FILE")
    main(sys.argv[1])
