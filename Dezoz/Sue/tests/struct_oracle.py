#!/usr/bin/env python3
"""Packs and unpacks little-endian buffers with python's struct module.

Reads on stdin a JSON array of requests and prints one line per request:
  {"pack": format, "values": [...]}             -> the packed bytes in hexadecimal
  {"unpack": format, "hex": bytes, "offset": n} -> the values read at offset, blank-separated
An unpack request may name its bytes as a pack request instead: {"unpack": ..., "from": {...}}.
"""
import json
import struct
import sys


def answer(request):
    if "pack" in request:
        return struct.pack(request["pack"], *request["values"]).hex()
    data = bytes.fromhex(answer(request["from"]) if "from" in request else request["hex"])
    values = struct.unpack_from(request["unpack"], data, request.get("offset", 0))
    return " ".join(str(v) for v in values)


def main():
    for request in json.load(sys.stdin):
        print(answer(request))


if __name__ == "__main__":
    main()
