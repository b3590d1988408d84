#!/usr/bin/env python3
"""Reads the point files of a series export with the csv module and checks every line against
a JSON dump of the point FIFO the test wrote: {"files": {"<file>": [[number, y, x], ...]}}.

    check_csv.py FOLDER DUMP

Each file must hold exactly the listed points in order, one line each, ended by CR LF:
the number, y as "%f", and x seconds rounded to milliseconds as a UTC time
"YYYY-MM-DD hh:mm:ss.mmm". Exits 1 with a line per difference.
"""
import csv
import datetime
import io
import json
import math
import os
import sys


def time_text(x):
    ms = int(math.floor(x * 1000 + 0.5))
    moment = datetime.datetime.utcfromtimestamp(ms // 1000) + datetime.timedelta(milliseconds=ms % 1000)
    return moment.strftime("%Y-%m-%d %H:%M:%S.") + "%03d" % (ms % 1000)


def check(folder, dump):
    faults = []
    with open(dump) as f:
        files = json.load(f)["files"]
    for name, points in files.items():
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            faults.append("%s: missing" % name)
            continue
        with open(path, "rb") as f:
            data = f.read()
        if data and (not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n")):
            faults.append("%s: a line does not end in CR LF" % name)
        rows = list(csv.reader(io.StringIO(data.decode("ascii"), newline="")))
        if len(rows) != len(points):
            faults.append("%s: %d lines for %d points" % (name, len(rows), len(points)))
        for i, (row, (number, y, x)) in enumerate(zip(rows, points)):
            expected = [str(number), "%f" % y, time_text(x)]
            if row != expected:
                faults.append("%s line %d: %r, expected %r" % (name, i + 1, row, expected))
    for fault in faults[:20]:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(check(sys.argv[1], sys.argv[2]))
