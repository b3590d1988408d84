#!/usr/bin/env python3
"""Writes a file-system image in the format of standins/lfsutil/README.md (version 1).

    make_image.py SOURCE OUTPUT [SOURCE OUTPUT ...]
    make_image.py --unchecked TABLE.json OUTPUT [TABLE.json OUTPUT ...]

SOURCE is a folder (its whole tree goes into the image: names sorted, each folder before
its contents; only plain files and folders) or a JSON table:

    {"entries": [
        {"name": "a.nvm", "data": "0a0b"},         file in the root folder, data in hex
        {"name": "cfg", "kind": "folder"},
        {"name": "b.bin", "parent": 2, "data": ""}  file in entry 2 (counting from 1)
    ]}

Names and the tree are checked as a reader checks them. With --unchecked nothing is checked
and the table may break the format on purpose (test fixtures): an entry may give "name_hex"
(raw name bytes), "name_length", "kind" as a number, "size" and "offset"; the table may give
"magic" (hex), "version", "reserved", "image_size", "count", "table_size" and "trailing"
(hex bytes appended to the image).
"""
import argparse
import json
import os
import struct
import sys
import tempfile

HEADER_SIZE = 20
FILE, FOLDER = 1, 2
KINDS = {"file": FILE, "folder": FOLDER}


def name_problem(name):
    """Why a name is not one path component, or None."""
    raw = name.encode("utf-8", "surrogatepass")
    if not 1 <= len(raw) <= 255:
        return "a name takes 1 to 255 bytes"
    if name in (".", "..") or name.startswith("-"):
        return "not a name"
    if any(c in "/\\" or ord(c) <= 0x20 or 0x7F <= ord(c) <= 0x9F for c in name):
        return "a name holds no '/', '\\', blank or control character"
    try:
        name.encode("utf-8")
    except UnicodeEncodeError:
        return "not valid UTF-8"
    return None


def entries_from_folder(folder):
    entries = []

    def walk(path, parent):
        for name in sorted(os.listdir(path)):
            full = os.path.join(path, name)
            if os.path.islink(full):
                raise ValueError(f"{full}: a symbolic link cannot go into an image")
            if os.path.isdir(full):
                entries.append({"name": name, "kind": "folder", "parent": parent})
                walk(full, len(entries))
            elif os.path.isfile(full):
                with open(full, "rb") as f:
                    entries.append({"name": name, "parent": parent, "bytes": f.read()})
            else:
                raise ValueError(f"{full}: neither a plain file nor a folder")

    walk(folder, 0)
    return {"entries": entries}


def check_table(entries):
    seen = set()
    for index, entry in enumerate(entries, 1):
        name, parent = entry["name"], entry.get("parent", 0)
        problem = name_problem(name)
        if problem:
            raise ValueError(f"entry {index} {name!r}: {problem}")
        if entry.get("kind", "file") not in KINDS:
            raise ValueError(f"entry {index} {name!r}: kind is 'file' or 'folder'")
        if parent and not (parent < index and entries[parent - 1].get("kind") == "folder"):
            raise ValueError(f"entry {index} {name!r}: parent {parent} is not an earlier folder")
        if (parent, name) in seen:
            raise ValueError(f"entry {index} {name!r}: the name repeats in its folder")
        seen.add((parent, name))


def entry_fields(entry):
    raw_name = bytes.fromhex(entry["name_hex"]) if "name_hex" in entry else entry["name"].encode("utf-8", "surrogatepass")
    kind = entry.get("kind", "file")
    kind = KINDS.get(kind, kind)
    data = entry["bytes"] if "bytes" in entry else bytes.fromhex(entry.get("data", ""))
    return raw_name, kind, data


def build(table):
    entries = table["entries"]
    fields = [entry_fields(e) for e in entries]
    table_size = sum(14 + len(name) for name, _, _ in fields)
    data_start = HEADER_SIZE + table_size
    rows, blobs, offset = [], [], data_start
    for entry, (name, kind, data) in zip(entries, fields):
        size, where = (len(data), offset) if kind == FILE else (0, 0)
        if kind == FILE:
            blobs.append(data)
            offset += len(data)
        rows.append(struct.pack("<B", entry.get("name_length", len(name))) + name +
                    struct.pack("<BIII", kind, entry.get("parent", 0), entry.get("size", size),
                                entry.get("offset", where)))
    body = b"".join(rows) + b"".join(blobs) + bytes.fromhex(table.get("trailing", ""))
    header = struct.pack("<4sHHIII", bytes.fromhex(table.get("magic", b"ZLFS".hex())),
                         table.get("version", 1), table.get("reserved", 0),
                         table.get("image_size", HEADER_SIZE + len(body)),
                         table.get("count", len(entries)), table.get("table_size", table_size))
    return header + body


def write_atomically(path, image):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    fd, temp = tempfile.mkstemp(dir=folder, prefix=os.path.basename(path) + ".")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(image)
        os.chmod(temp, 0o644)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def read_source(source, unchecked):
    if os.path.isdir(source):
        table = entries_from_folder(source)
    else:
        with open(source, encoding="utf-8") as f:
            table = json.load(f)
    if not unchecked:
        check_table(table["entries"])
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unchecked", action="store_true", help="write the table as given, broken or not")
    parser.add_argument("pairs", nargs="+", metavar="SOURCE OUTPUT",
                        help="a folder or a JSON table of entries, and the image to write from it")
    args = parser.parse_args()
    if len(args.pairs) % 2:
        parser.error("SOURCE and OUTPUT come in pairs")
    for source, output in zip(args.pairs[::2], args.pairs[1::2]):
        try:
            write_atomically(output, build(read_source(source, args.unchecked)))
        except (OSError, ValueError, KeyError, TypeError, struct.error) as e:
            print(f"make_image.py: {source}: {e}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
