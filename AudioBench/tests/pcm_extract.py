#!/usr/bin/env python3
"""Extracts the audio samples of chosen message ids from a log (.otr), written from the log
and record layout alone, as a check on the module's own export.

usage: pcm_extract.py LOG OUT ID...

The log: a 32-bit little-endian offset of its header, then records up to that offset. A
record: source, device (32-bit each), the PC time (eight 16-bit fields), the data length
(32-bit), the data (1 to 65536 bytes; none for any other length), then a 32-bit constant, the
64-bit message number, a 32-bit word (protocol in the low half), the 32-bit device time and
one log-source byte. Only the 4-byte trace header of chip types 100 and 200 is read: the id in
bits 11 and up, the argument length in the low 11 bits. A trace record (protocol 1) of more
than 2048 data bytes is damaged and skipped. The samples of a record are its argument bytes,
at most what follows the trace header.
"""
import struct
import sys


def extract(log, ids):
    with open(log, "rb") as f:
        data = f.read()
    end = struct.unpack_from("<I", data, 0)[0]
    if end == 0 or end > len(data):
        end = len(data)
    out = bytearray()
    pos = 4
    while pos + 28 <= end:
        length = struct.unpack_from("<I", data, pos + 24)[0]
        stored = length if 1 <= length <= 65536 else 0
        tail = pos + 28 + stored
        if tail + 21 > end:
            break  # cut short
        protocol = struct.unpack_from("<I", data, tail + 12)[0] & 0xFFFF
        body = data[pos + 28:tail]
        pos = tail + 21
        if protocol != 1 or stored < 4 or stored > 2048:
            continue
        word = struct.unpack_from("<I", body, 0)[0]
        if word >> 11 not in ids:
            continue
        payload = body[4:]
        out += payload[: min(word & 0x7FF, len(payload))]
    return bytes(out)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    ids = {int(text, 0) for text in sys.argv[3:]}
    with open(sys.argv[2], "wb") as f:
        f.write(extract(sys.argv[1], ids))


if __name__ == "__main__":
    main()
