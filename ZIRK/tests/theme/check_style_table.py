#!/usr/bin/env python3
"""Checks the shipped style table: an XML parser reads it, it is written as the table's readers
expect (CR LF line ends, tab indentation, 8-bit text), and its entries are exactly the listed
shipped values.

    check_style_table.py TABLE VALUES_JSON

Every fault is printed as "TABLE: reason"; the exit status is 1 when there is one.
"""

import json
import sys
import xml.etree.ElementTree as ET

# The tab group "3D" is written _3D in the table: an XML name cannot begin with a digit.
XML_NAMES = {"3D": "_3D"}


def numbers_or_text(value):
    parts = [p.strip() for p in value.split(",")]
    if all(p.lstrip("-").isdigit() for p in parts):
        return [int(p) for p in parts]
    return value.strip()


def flatten(tree, prefix=""):
    for key, value in tree.items():
        path = prefix + XML_NAMES.get(key, key)
        if isinstance(value, dict):
            yield from flatten(value, path + "/")
        else:
            yield path, value


def leaves(element, prefix=""):
    for child in element:
        path = prefix + child.tag
        if len(child):
            yield from leaves(child, path + "/")
        else:
            yield path, child.text or ""


def check_layout(raw):
    faults = []
    try:
        raw.decode("ascii")
    except UnicodeDecodeError as e:
        faults.append("not 8-bit plain text: byte %d" % e.start)
    lines = raw.split(b"\r\n")
    if lines[-1] != b"":
        faults.append("the last line has no CR LF")
    for number, line in enumerate(lines[:-1], 1):
        if b"\n" in line or b"\r" in line:
            faults.append("line %d: a line end other than CR LF" % number)
        if line.lstrip(b"\t").startswith(b" "):
            faults.append("line %d: indented with blanks, not tabs" % number)
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    table, values_file = argv[1], argv[2]
    with open(table, "rb") as f:
        raw = f.read()
    with open(values_file, encoding="utf-8") as f:
        listed = json.load(f)

    faults = check_layout(raw)
    try:
        root = ET.fromstring(raw)
    except ET.ParseError as e:
        print("%s: an XML parser cannot read it: %s" % (table, e))
        return 1
    if root.tag != "STYLE":
        faults.append("the root element is %s, not STYLE" % root.tag)

    shipped = dict(leaves(root))
    expected = dict(flatten(listed["values"]))
    for path, value in expected.items():
        if path not in shipped:
            faults.append("%s is missing (listed: %s)" % (path, value))
        elif numbers_or_text(shipped[path]) != numbers_or_text(value):
            faults.append("%s is %r, listed: %r" % (path, shipped[path].strip(), value))
    for path in shipped:
        if path not in expected and path not in listed["not_listed"]:
            faults.append("%s is in the table but not listed" % path)

    for fault in faults:
        print("%s: %s" % (table, fault))
    print("%d entries compared, %d faults" % (len(expected), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
