#!/usr/bin/env python3
"""Writes a RAM dump file with a heap trace trailer from a JSON description on standard input,
written from the dump's documented layout alone (little-endian throughout):

    make_heap_dump.py OUT.bin < description.json
    make_heap_dump.py < [{"out": OUT.bin, ...description...}, ...]   (several files at once)

{"form": "plain", "size": bytes of the memory image}, or {"form": "container", "cells":
[{"start": A, "length": L, "magic": optional cell magic, "declared": optional length written
in the cell header instead of L, "region": region id, "load": load address}], "cellcount":
optional count for the file header, "format": the header's format word (default 1)}; then
"words": [[address, u32]], "fill": [[address, length, byte]], "split": a folder that gets
each cell's bytes as cell_<n>.bin,
"nodes": [[address, block, caller, size, "task"]] (24-byte mm_trace_node), "records":
[[columns, rows, table offset, control block, node count, node array]], "trailer": false
to leave the flag out, "count": a trailer count other than the records'.
"""
import json
import struct
import sys

FILE_MAGIC = 0x44554D50
CELL_MAGIC = 0x43454C4C
FLAG = 0xECEEFA00


def put(memories, address, data):
    """Writes bytes at a device address into the memory that holds it."""
    for start, mem in memories:
        if start <= address and address + len(data) <= start + len(mem):
            mem[address - start:address - start + len(data)] = data
            return
    raise SystemExit(f"address 0x{address:08x} lies in no memory of the description")


def node_bytes(block, caller, size, task):
    name = task.encode("latin-1")[:12]
    return struct.pack("<III", block, caller, size) + name + b"\0" * (12 - len(name))


def main():
    given = json.load(sys.stdin)
    if isinstance(given, list):
        for spec in given:
            write(spec["out"], spec)
    else:
        write(sys.argv[1], given)


def write(out, spec):
    if spec["form"] == "plain":
        memories = [(0, bytearray(spec["size"]))]
    else:
        memories = [(c["start"], bytearray(c["length"])) for c in spec["cells"]]
    for address, length, byte in spec.get("fill", []):
        put(memories, address, bytes([byte]) * length)
    for address, value in spec.get("words", []):
        put(memories, address, struct.pack("<I", value))
    for address, block, caller, size, task in spec.get("nodes", []):
        put(memories, address, node_bytes(block, caller, size, task))

    body = bytearray()
    if spec["form"] == "plain":
        body += memories[0][1]
    else:
        body += struct.pack("<IHHH", FILE_MAGIC, 1, spec.get("format", 1),
                            spec.get("cellcount", len(spec["cells"]))) + b"\0" * 22
        for cell, (start, mem) in zip(spec["cells"], memories):
            body += struct.pack("<III", cell.get("magic", CELL_MAGIC), start, cell.get("declared", len(mem)))
            body += b"\0" * 12 + struct.pack("<II", cell.get("region", 0), cell.get("load", 0)) + b"\0" * 8
            body += mem
    if "split" in spec:
        for i, (_, mem) in enumerate(memories):
            with open(f"{spec['split']}/cell_{i}.bin", "wb") as f:
                f.write(mem)
    records = spec.get("records", [])
    for columns, rows, offset, control, count, array in records:
        body += struct.pack("<BBBBIII", columns, rows, offset, 0, control, count, array)
    body += struct.pack("<I", spec.get("count", len(records)))
    if spec.get("trailer", True):
        body += struct.pack("<I", FLAG)
    with open(out, "wb") as f:
        f.write(body)


if __name__ == "__main__":
    main()
