#!/usr/bin/env python3
"""Assembles the carto package: the entries back to back, then a table of one (offset, size) record per entry,
two little-endian uint32 each. An entry given as "-" is carried empty (size 0).

Usage: make_package.py OUTPUT ENTRY...
"""
import os
import struct
import sys


def main():
    out, entries = sys.argv[1], sys.argv[2:]
    block = bytearray()
    table = bytearray()
    for entry in entries:
        data = b""
        if entry != "-":
            with open(entry, "rb") as f:
                data = f.read()
        table += struct.pack("<II", len(block), len(data))
        block += data
    temp = out + ".tmp"
    with open(temp, "wb") as f:
        f.write(block + table)
    os.replace(temp, out)


if __name__ == "__main__":
    main()
