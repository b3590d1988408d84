#!/usr/bin/env python3
"""An audio NVM image reader and writer of its own, written from the format table alone.

    tlv_image.py check <image>...      parse, re-checksum and check every image; prints
                                       "<image>: <cells> cells" and exits 1 on the first fault
    tlv_image.py write <seed> <count> <folder>
                                       writes <count> random images <folder>/py-<n>.nvm and
                                       their cells as <folder>/py-<n>.txt ("type len hex" lines)

Layout, little-endian, no padding: name[32] BodySize:u16 ChkSum:u16 Version:u8 reserved[3] |
flag:u32 headerlen:u32 totallen:u32 version:u32 | cells. A cell is a u32 word, type in bits
0..23 and value length in bits 24..31, then the value. totallen = 16 + body length; the file is
40 + totallen bytes. ChkSum: 16-bit words of header + body summed, folded twice, plus their
length, modulo 65536.
"""

import os
import random
import struct
import sys


def checksum(data):
    total = 0
    for i in range(0, len(data) - 1, 2):
        total += data[i] | (data[i + 1] << 8)
    if len(data) % 2:
        total += data[-1]
    total &= 0xFFFFFFFF
    total = (total >> 16) + (total & 0xFFFF)
    total = (total >> 16) + (total & 0xFFFF)
    return (len(data) + total) & 0xFFFF


def parse(image):
    if len(image) < 56:
        raise ValueError("shorter than 56 bytes")
    stored = struct.unpack_from("<H", image, 34)[0]
    totallen = struct.unpack_from("<I", image, 48)[0]
    if len(image) != 40 + totallen:
        raise ValueError("length %d, but totallen %d says %d" % (len(image), totallen, 40 + totallen))
    if checksum(image[40:]) != stored:
        raise ValueError("ChkSum %d, computed %d" % (stored, checksum(image[40:])))
    cells, p = [], 56
    while p < len(image):
        if len(image) - p < 4:
            raise ValueError("body ends inside a cell word at %d" % p)
        word = struct.unpack_from("<I", image, p)[0]
        length = word >> 24
        if len(image) - p - 4 < length:
            raise ValueError("cell at %d runs past the end" % p)
        cells.append((word & 0xFFFFFF, image[p + 4:p + 4 + length]))
        p += 4 + length
    if len({t for t, _ in cells}) != len(cells):
        raise ValueError("a type appears twice")
    return cells


def build(rng):
    types = rng.sample(range(1, 0x1000000), rng.randint(0, 40))
    cells = [(t, bytes(rng.getrandbits(8) for _ in range(rng.choice([0, 1, 2, 7, 64, 255])))) for t in types]
    body = b"".join(struct.pack("<I", (len(v) << 24) | t) + v for t, v in cells)
    header = struct.pack("<IIII", rng.getrandbits(32), rng.getrandbits(32), 16 + len(body), rng.getrandbits(32))
    name = bytes(rng.randint(0x21, 0x7E) for _ in range(rng.randint(0, 32))).ljust(32, b"\0")
    nvm = name + struct.pack("<HHB3s", rng.getrandbits(16), 0, rng.getrandbits(8), bytes(rng.getrandbits(8) for _ in range(3)))
    nvm = nvm[:34] + struct.pack("<H", checksum(header + body)) + nvm[36:]
    return nvm + header + body, cells


def main(argv):
    if len(argv) >= 2 and argv[0] == "check":
        for path in argv[1:]:
            with open(path, "rb") as f:
                try:
                    cells = parse(f.read())
                except ValueError as error:
                    print("%s: %s" % (path, error))
                    return 1
            print("%s: %d cells" % (path, len(cells)))
        return 0
    if len(argv) == 4 and argv[0] == "write":
        rng = random.Random(int(argv[1]))
        for n in range(int(argv[2])):
            image, cells = build(rng)
            base = os.path.join(argv[3], "py-%d" % n)
            with open(base + ".nvm", "wb") as f:
                f.write(image)
            with open(base + ".txt", "w") as f:
                f.writelines("%06X %d %s\n" % (t, len(v), v.hex().upper()) for t, v in cells)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
