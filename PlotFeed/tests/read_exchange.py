#!/usr/bin/env python3
"""Decodes exchange blocks of the graph analyser plug-in with nothing but struct.

usage: read_exchange.py KIND:FILE ...   (KIND: names, config, points, cells)

Prints one JSON list with the decoded record of every file, in order. A block that does
not decode exactly (an item beyond the used bytes, a bad string count, non-zero padding,
bytes left over) ends the program with status 1 and the reason on stderr.
"""
import json
import struct
import sys


class Block:
    def __init__(self, data):
        if len(data) < 4:
            raise ValueError("no header")
        (used,) = struct.unpack_from("<I", data, 0)
        if 4 + used > len(data):
            raise ValueError("used count %d beyond the block" % used)
        self.data = data
        self.end = 4 + used
        self.pos = 4

    def _take(self, fmt):
        self.pos = 4 + ((self.pos - 4 + 3) & ~3)
        size = struct.calcsize(fmt)
        if self.pos + size > self.end:
            raise ValueError("item at %d beyond the data" % self.pos)
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values

    def i32(self):
        return self._take("<i")[0]

    def u32(self):
        return self._take("<I")[0]

    def boolean(self):
        value = self.i32()
        if value not in (0, 1):
            raise ValueError("bool %d" % value)
        return bool(value)

    def f64(self):
        return self._take("<d")[0]

    def string(self):
        count = self.i32()
        if not 0 <= count <= 0x3FFFFFFF:
            raise ValueError("string count %d" % count)
        start = self.pos
        if start + 2 * count > self.end:
            raise ValueError("string of %d units beyond the data" % count)
        self.pos += 2 * count
        if count % 2 and self.data[self.pos:self.pos + 2] not in (b"\0\0", b""):
            raise ValueError("padding after a string is not zero")
        return self.data[start:self.pos].decode("utf-16-le")

    def id_pair(self):
        ident, zero = self._take("<HH")
        if zero:
            raise ValueError("id pair's second half is %d" % zero)
        return ident

    def finish(self, record):
        if self.pos != self.end:
            raise ValueError("%d bytes left over" % (self.end - self.pos))
        return record


def axis(b):
    return {"type": b.i32(), "min": b.f64(), "max": b.f64(), "minSpan": b.f64(), "maxSpan": b.f64(),
            "fifth": b.f64(), "title": b.string(), "gridHidden": b.boolean(), "gridColor": b.u32(),
            "gridSetting": b.i32()}


STYLE = {
    0: ("reference:f64", "pointShape:i32", "pointWidth:i32", "pointHeight:i32", "color:u32"),
    1: ("reference:f64", "lineWidth:i32", "color:u32", "flag:boolean"),
    2: ("reference:f64", "barParam:i32", "color:u32", "color2:u32"),
    3: ("reference:f64", "pointShape:i32", "pointWidth:i32", "pointHeight:i32", "color:u32", "lineWidth:i32",
        "flag:boolean"),
    4: ("reference:f64", "lineWidth:i32", "color:u32", "flag:boolean"),
}


def config(b):
    record = {"type": b.i32(), "name": b.string(), "x": axis(b), "y": axis(b), "title": b.string()}
    for field in STYLE.get(record["type"], ()):
        name, reader = field.split(":")
        record[name] = getattr(b, reader)()
    record["throughput"] = b.i32()
    return record


def names(b):
    return [b.string() for _ in range(b.i32())]


def points(b):
    return [{"x": b.f64(), "y": b.f64(), "color": b.u32(), "color2": b.u32(), "series": b.string(),
             "label": b.string(), "tooltip": b.string(), "extra": b.string()} for _ in range(b.i32())]


def cells(b):
    result = []
    for _ in range(b.i32()):
        cell = {"id": b.id_pair(), "name": b.string(), "targetTs": b.f64(), "time": b.f64()}
        cell["values"] = [b.u32() for _ in range(b.i32())]
        result.append(cell)
    return result


READERS = {"names": names, "config": config, "points": points, "cells": cells}


def main(args):
    decoded = []
    for arg in args:
        kind, path = arg.split(":", 1)
        with open(path, "rb") as f:
            block = Block(f.read())
        try:
            decoded.append(block.finish(READERS[kind](block)))
        except ValueError as e:
            raise ValueError("%s: %s" % (path, e))
    json.dump(decoded, sys.stdout)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (ValueError, KeyError, OSError) as e:
        print(e, file=sys.stderr)
        sys.exit(1)
