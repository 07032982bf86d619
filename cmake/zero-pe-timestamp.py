#!/usr/bin/env python3
"""Writes 0 into the time stamp of each PE file named, where the linker left
0 (--no-insert-timestamp) and objcopy wrote the time of its own run, and
puts the checksum over the file right again."""
import struct
import sys

CHECKSUM_AT = 64  # from the start of the optional header, PE32 and PE32+


def PeChecksum(image, checksumOffset):
    total = 0
    padded = image + (b"\0" if len(image) % 2 else b"")
    for at in range(0, len(padded), 2):
        if checksumOffset <= at < checksumOffset + 4:
            continue
        total += padded[at] | (padded[at + 1] << 8)
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(image)) & 0xFFFFFFFF


for name in sys.argv[1:]:
    with open(name, "rb") as f:
        image = bytearray(f.read())
    header = struct.unpack_from("<I", image, 60)[0]
    struct.pack_into("<I", image, header + 8, 0)
    checksumOffset = header + 24 + CHECKSUM_AT
    if struct.unpack_from("<I", image, checksumOffset)[0] != 0:
        struct.pack_into("<I", image, checksumOffset, PeChecksum(bytes(image), checksumOffset))
    with open(name, "wb") as f:
        f.write(image)
