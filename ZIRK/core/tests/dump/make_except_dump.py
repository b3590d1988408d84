#!/usr/bin/env python3
"""Writes an exception-information dump from a JSON description on standard input, from the
dump's documented layout alone (little-endian throughout):

    make_except_dump.py OUT.bin [OMNITRACE.bin] < description.json
    make_except_dump.py < [{"out": OUT.bin, ...description...}, ...]   (several files at once)

{"sections": [{"at": file offset, "mask": presence mask, "slots": [slot, ...]}], "bytes":
[[offset, "hex"]], "size": the file's least size, "cut": the file's size at most}.
A section has one slot per bit from bit 0 to the highest set bit of its mask: {"id": id and
flags, "hex": data} or {"id": ..., "key": {...}} for the key-information record (164 bytes:
mode at 6, omnitrace flag at 7, platform word at 8, omnitrace start u32 at 12, write position
u16 at 16, length u16 at 18, PHY, PS and CUST offset and length u16 pairs at 24, 28 and 36,
exception address at 100), and "declared" for a length in the header other than the data's.
Only the data of slots whose bit is set is written.

With OMNITRACE.bin, also writes the omnitrace data as the dump's save gives it: the bytes from
the write position to the area's end, then the bytes before the write position, which follow
a u16 mask and a u32 per set bit of it at the area's start.
"""
import json
import struct
import sys


def key_record(key):
    data = bytearray(164)
    data[6] = key.get("mode", 1)
    data[7] = key.get("omnitrace", 0)
    struct.pack_into("<I", data, 8, key.get("platform", 0))
    struct.pack_into("<IHH", data, 12, key.get("start", 0), key.get("pos", 0), key.get("length", 0))
    for name, at in (("phy", 24), ("ps", 28), ("cust", 36)):
        struct.pack_into("<HH", data, at, *key.get(name, [0, 0]))
    struct.pack_into("<I", data, 100, key.get("exception", 0))
    return bytes(data), key


def section_bytes(section):
    mask = section["mask"]
    slots = section["slots"]
    assert len(slots) == mask.bit_length(), "one slot per bit up to the highest set bit"
    headers, data = b"", b""
    for i, slot in enumerate(slots):
        if "key" in slot:
            body, _ = key_record(slot["key"])
        else:
            body = bytes.fromhex(slot.get("hex", ""))
        headers += struct.pack("<HH", slot.get("id", 0), slot.get("declared", len(body)))
        if mask & (1 << i):
            data += body
    return struct.pack("<H", mask) + headers + data


def omnitrace(file, key):
    start, pos, length = key.get("start", 0), key.get("pos", 0), key.get("length", 0)
    out = b""
    first = length - pos + start
    if first > 0:
        out += file[pos:pos + first]
    second = pos - start
    if second > 0:
        mask = struct.unpack_from("<H", file, start)[0]
        at = start + 2 + 4 * bin(mask).count("1")
        out += file[at:at + second]
    return out


def main():
    given = json.load(sys.stdin)
    if isinstance(given, list):
        for spec in given:
            write(spec, spec["out"], None)
    else:
        write(given, sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)


def write(spec, out, omnitrace_out):
    file = bytearray(spec.get("size", 0))
    key = None
    for section in spec["sections"]:
        body = section_bytes(section)
        at = section.get("at", 0)
        if len(file) < at + len(body):
            file += b"\0" * (at + len(body) - len(file))
        file[at:at + len(body)] = body
        for slot in section["slots"]:
            if "key" in slot:
                key = slot["key"]
    for at, hexdata in spec.get("bytes", []):
        data = bytes.fromhex(hexdata)
        if len(file) < at + len(data):
            file += b"\0" * (at + len(data) - len(file))
        file[at:at + len(data)] = data
    if "cut" in spec:
        file = file[:spec["cut"]]
    with open(out, "wb") as f:
        f.write(file)
    if omnitrace_out:
        with open(omnitrace_out, "wb") as f:
            f.write(omnitrace(bytes(file), key or {}))


if __name__ == "__main__":
    main()
