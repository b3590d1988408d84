#!/usr/bin/env python3
"""Counts the trace records of a log between two file offsets, read by the record layout alone:
i32 source, i32 device, 8 x u16 PC time, u32 length n, n data bytes (only for 1 <= n <= 65536),
u32 1, u64 number, u32 protocol | flag << 16, u32 device time stamp, u8 log source.

    count_records.py LOG [START:END | NUMBER]...

Prints one line per argument: for START:END "<records> <of source 1 from device 0 to 2>" of
the whole records from START that start before END; for NUMBER the offset of the record with
that message number in the log, or -1.
"""
import struct
import sys


def walk(data, start, end):
    """(offset, source, device, number) of each whole record from start that starts before end."""
    pos = start
    while pos < end and pos + 49 <= len(data):
        source, device = struct.unpack_from("<ii", data, pos)
        (length,) = struct.unpack_from("<I", data, pos + 24)
        stored = length if 1 <= length <= 65536 else 0
        if pos + 49 + stored > len(data):
            return
        (number,) = struct.unpack_from("<Q", data, pos + 28 + stored + 4)
        yield pos, source, device, number
        pos += 49 + stored


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    (header,) = struct.unpack_from("<I", data, 0)
    offsets = {number: pos for pos, _, _, number in walk(data, 4, header or len(data))}
    for arg in sys.argv[2:]:
        if ":" in arg:
            start, end = (int(x) for x in arg.split(":"))
            records = list(walk(data, start, end))
            device = sum(1 for _, source, dev, _ in records if source == 1 and 0 <= dev <= 2)
            print(len(records), device)
        else:
            print(offsets.get(int(arg), -1))


if __name__ == "__main__":
    main()
