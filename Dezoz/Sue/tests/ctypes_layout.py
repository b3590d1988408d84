#!/usr/bin/env python3
"""Lays out C types with ctypes and reads a buffer with them.

Reads on stdin a JSON array of layouts {"types": [...], "root": name, "hex": bytes}; each
type is {"name", "union": bool, "fields": [{"name", "type", "dims": [...], "bits": n}]},
listed after the types it uses; a field's type is a C type text or an earlier type's name.
Prints for each layout the root's size, one line "offset value" per value in layout order
(array items in order, a union's first member only; a bit field's offset is -1), and "--".
"""
import ctypes
import json
import sys

BASIC = {
    "char": ctypes.c_byte,
    "signed char": ctypes.c_byte,
    "unsigned char": ctypes.c_ubyte,
    "short": ctypes.c_short,
    "unsigned short": ctypes.c_ushort,
    "short int": ctypes.c_short,
    "unsigned short int": ctypes.c_ushort,
    "int": ctypes.c_int,
    "unsigned int": ctypes.c_uint,
    "long long": ctypes.c_longlong,
    "unsigned long long": ctypes.c_ulonglong,
}


def make_types(layout):
    types = {}
    for t in layout["types"]:
        fields = []
        for f in t["fields"]:
            ctype = types.get(f["type"]) or BASIC[f["type"]]
            for n in reversed(f.get("dims") or []):
                ctype = ctype * n
            fields.append((f["name"], ctype, f["bits"]) if f.get("bits") else (f["name"], ctype))
        base = ctypes.Union if t["union"] else ctypes.Structure
        types[t["name"]] = type(t["name"], (base,), {"_fields_": fields})
    return types


def walk_value(ctype, value, at, out):
    if issubclass(ctype, ctypes.Array):
        item = ctype._type_
        for i in range(ctype._length_):
            walk_value(item, value[i], at + i * ctypes.sizeof(item), out)
    elif issubclass(ctype, (ctypes.Structure, ctypes.Union)):
        walk_fields(ctype, value, at, out)
    else:
        out.append((at, value))


def walk_fields(cls, obj, at, out):
    for field in cls._fields_:
        name, ctype = field[0], field[1]
        if len(field) == 3:
            out.append((-1, getattr(obj, name)))
        else:
            walk_value(ctype, getattr(obj, name), at + getattr(cls, name).offset, out)
        if issubclass(cls, ctypes.Union):
            break


def main():
    for layout in json.load(sys.stdin):
        root = make_types(layout)[layout["root"]]
        data = bytes.fromhex(layout["hex"])
        obj = root.from_buffer_copy(data[: ctypes.sizeof(root)])
        out = []
        walk_fields(root, obj, 0, out)
        print(ctypes.sizeof(root))
        for at, value in out:
            print(at, value)
        print("--")


if __name__ == "__main__":
    main()
