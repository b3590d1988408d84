#!/usr/bin/env python3
"""Checks that the Qt side never waits on files, child programs, ports or a settings flush:
those run on a core's worker, which posts the result back to the window.

    check_ui_waits.py [--source DIR] [--build DIR]

A Qt-side file is one that reaches Qt through its includes, in a folder whose layer row
(tools/check_layers.py) may use Qt, outside test code, benchmarks and the entry points (a
program's main and application object, a module's Init/Term file).
Comments and string literals are left out before the calls are looked for. Every call found
is printed as "file:line: kind: text"; the exit status is 1 when there is one that the list
of allowed exceptions below does not name.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

# The calls that wait, by kind. Opening a file dialog or reading a path's parts waits on nothing.
CALLS = [
    ("file", re.compile(r"\bstd::(?:i|o)?fstream\b|\b(?:f|p)open\s*\(|\bQ(?:Save)?File\b(?!Dialog|Info)|"
                        r"\bCReplacingFile::|\bCFile\s+\w+\s*[;({]|\bCFile::modeWrite\b|"
                        r"\bFileUtils::(?:MkDir|RmDir|RmFile|CopyFileToDir|MoveFileW|CpFileEx|CopyFiles|"
                        r"MoveFiles|CopyFilesEx|EnumFile|EnumFolder|EraseDir|RemoveTree|MoveOne|"
                        r"CalculateFolderSize)\b|"
                        r"\bstd::filesystem::(?:copy|copy_file|create_directories|create_directory|remove|"
                        r"remove_all|rename|directory_iterator|recursive_directory_iterator)\b|"
                        r"\bQDir\s*\([^)]*\)\s*\.(?:mkpath|removeRecursively|entryList)\b|"
                        r"(?<![\w.>:])(?:::)?(?:fsync|unlink|rename|ftruncate)\s*\(")),
    ("process", re.compile(r"\bCProcessRunner::Run\b|\bposix_spawnp?\b|\bQProcess\b|(?<![\w.>])(?:::)?"
                           r"(?:system|popen|fork|exec[lv]p?e?)\s*\(")),
    ("port", re.compile(r"\bCSerialPorts::(?:List|Resolve)\b|\blink\w*\s*->\s*(?:Enable|Disable)\s*\(|"
                        r"\bglobal_comm_(?:open|close|Open|Close|Connect|Disconnect|Scan|Probe)\w*\s*\(|"
                        r"\btc(?:set|get)attr\s*\(|\bcfset(?:i|o)?speed\s*\(|\bQSerialPort\b|"
                        r"(?<![\w.>])::(?:socket|connect|bind|accept)\s*\(")),
    ("flush", re.compile(r"(?:\.|->)Flush\s*\(\s*\)|\bCCommProfile::SaveProfiles\b|(?:\.|->)SetEnabled\s*\(")),
]

# Entry points: the program's main and application object, each module's Init/Term.
ENTRY_POINTS = re.compile(r"(^|/)(main\.cpp|CZIRKApp\.cpp|\w+Module\.cpp)$")
# Measuring and test code waits on purpose.
NOT_UI_FOLDERS = ("bench", "tests/support", "tests/endtoend")

# Allowed exceptions: (file, kind, a text the line holds, the reason). Keep each reason true.
ALLOWED = [
    ("TraceDeck/CDlgFoundResultList.cpp", "flush", "m_model->Flush()",
     "the results model's Flush moves the rows the search found into the view; no file"),
    ("Dezoz/ui/CUiStallProbe.cpp", "file", "/proc/thread-self/schedstat",
     "the stall probe reads its own thread's scheduler counters from procfs, in memory"),
    ("ZIRK/CStyleResources.cpp", "file", "QFile",
     "the theme's images are Qt resources compiled into the program (\":/\" paths), in memory"),
    ("common/CDocument.cpp", "file", "std::ifstream in(path",
     "the document template's check that the chosen log opens, one open() and no read, as "
     "the frame starts; the log is read by the viewer's workers"),
]


def strip_code(text):
    """The text with comments and string/char literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            j = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def ui_files(checker):
    for path in checker.files:
        if not path.endswith((".cpp", ".h")) or ENTRY_POINTS.search(path):
            continue
        if any(path.startswith(folder + "/") for folder in NOT_UI_FOLDERS):
            continue
        place = checker.place(path)
        if place is None or place.tests or not place.row.qt or not checker.qt_chain(path):
            continue
        yield path


def find_calls(source, path):
    with open(os.path.join(source, path), encoding="utf-8", errors="replace") as f:
        raw = f.read()
    raw_lines = raw.split("\n")
    for number, line in enumerate(strip_code(raw).split("\n"), 1):
        for kind, pattern in CALLS:
            if pattern.search(line):
                yield number, kind, raw_lines[number - 1].strip()


def allowed(path, kind, text):
    return any(path == a_path and kind == a_kind and needle in text for a_path, a_kind, needle, _ in ALLOWED)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks that the Qt side never waits on files, programs or ports.")
    parser.add_argument("--source", default=os.path.dirname(here))
    parser.add_argument("--build", default=None, help="build tree (default: <source>/build)")
    args = parser.parse_args()
    source = os.path.realpath(args.source)
    build = args.build or os.path.join(source, "build")
    checker = check_layers.Checker(source, check_layers.include_roots(source, build), check_layers.read_modules(build))
    faults, used, files = [], set(), 0
    for path in ui_files(checker):
        files += 1
        for number, kind, text in find_calls(source, path):
            if allowed(path, kind, text):
                used.update(i for i, a in enumerate(ALLOWED) if a[0] == path and a[1] == kind and a[2] in text)
                continue
            faults.append(f"{path}:{number}: {kind}: {text}")
    for i, (path, kind, needle, _) in enumerate(ALLOWED):
        if i not in used:
            faults.append(f"{path}: the allowed {kind} call \"{needle}\" is gone: remove it from the list")
    for line in faults:
        print(line)
    if faults:
        print(f"check_ui_waits: {len(faults)} fault(s) in {files} Qt-side files: move the call to its "
              "core's worker, which posts the result back (or name it in ALLOWED with the reason)")
        return 1
    print(f"check_ui_waits: {files} Qt-side files, none waits on a file, program, port or flush")
    return 0


if __name__ == "__main__":
    sys.exit(main())
