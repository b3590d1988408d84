#!/usr/bin/env python3
"""Checks that every #include of our own code points down the layers, and that no Qt-free
folder reaches Qt.

    check_layers.py [--source DIR] [--build DIR]

Includes are resolved as the compiler does: a quoted include first in the including file's
folder, then in the include roots, which are the -I folders of the build's
compile_commands.json (so they follow the CMake lists). Every fault is printed as
"file:line: reason"; the exit status is 1 when there is one.

Each folder of our code has a row: whether it may include Qt, and which other folders it may
include (its own files it always may). A file belongs to the longest folder with a row. A
folder without a row is a fault. The modules' rows come from the build: zirk_add_module lists
each module's folders in <build>/zirk_modules.json, where a folder of UI sources may use Qt,
the layers below and the module's core folders, and a folder of only CORE sources is Qt-free
over the layers below (and the module's other core folders). The rows below are the layers,
the programs and the modules that may use more than that; they win over the build's rows.
Test code (a "tests" or "fuzz" folder) may include what its subject may, its subject, its
own tests folder and tests/support; another folder's tests are no one's to include.
"""

import argparse
import json
import os
import re
import shlex
import sys

QT, NO_QT = True, False

# The core library, lowest layer first: each may include those before it.
DEZOZ = ["Dezoz/platform", "Dezoz/core", "Dezoz/database", "Dezoz/trace", "Dezoz/storage"]
# The structure library sits beside trace: it may use what trace may, nothing of trace.
SUE = ["Dezoz/Sue"]
# What a feature's Qt-free core may use.
CORE_BASE = DEZOZ + SUE
# The Qt base of every window: themed controls, module contract, document template,
# structure pane.
QT_BASE = ["Dezoz/ui", "common", "SueCtrl"]
TEST_SUPPORT = "tests/support"
ANY = "*"


ROWS = [
    # folder                   Qt?    may include
    ("Dezoz/platform",          NO_QT, []),
    ("Dezoz/core",              NO_QT, DEZOZ[:1]),
    ("Dezoz/database",          NO_QT, DEZOZ[:2]),
    ("Dezoz/trace",             NO_QT, DEZOZ[:3]),
    ("Dezoz/storage",           NO_QT, DEZOZ[:4]),
    ("Dezoz/Sue",               NO_QT, DEZOZ[:3]),
    ("Dezoz/ui",                QT,    DEZOZ + ["common"]),
    ("common",                  QT,    DEZOZ + ["Dezoz/ui"]),
    ("SueCtrl",                 QT,    CORE_BASE + ["Dezoz/ui", "common"]),
    # The chart kit: its rules Qt-free, its widgets over QCustomPlot.
    ("ChartCtrl/core",          NO_QT, []),
    ("ChartCtrl",               QT,    DEZOZ + QT_BASE + ["ChartCtrl/core"]),
    # The tool's log import uses the Logger's converter; its audio-nvm command the audio image;
    # its addr-lookup the main program's code-address lookup.
    ("tools",                   NO_QT, CORE_BASE + ["standins/Logger/core", "AudioBench/core", "ZIRK/core"]),
    # The simulator shares the device-link library's framing; the library embeds the simulator.
    ("standins/devsim",         NO_QT, DEZOZ + ["standins/Communications"]),
    ("standins/Communications", QT,    DEZOZ + QT_BASE + ["standins/devsim"]),
    # The tool itself needs only the platform; its tests load the sample databases.
    ("standins/lfsutil",        NO_QT, CORE_BASE),
    # The TRACE32 stand-in is a program of its own: standard library and JsonCpp.
    ("standins/t32",            NO_QT, []),
    # Benchmarks and shared test support may measure or drive anything.
    ("bench",                   QT,    [ANY]),
    (TEST_SUPPORT,              QT,    [ANY]),
    # The main program's end-to-end run drives the built program against the simulator.
    # Its clock module moves the auto-save timer on by the timer's own period; its open peer
    # works the viewers inside the program and reads their lists.
    # The kill test decodes the raw stream files with the device link's framing.
    ("tests/endtoend",          QT,    DEZOZ + ["standins/devsim", "standins/Communications", "ZIRK/core",
                                                TEST_SUPPORT]),
    # The fuzz targets drive the readers of outside data, Qt-free ones only.
    ("fuzz",                    NO_QT, CORE_BASE + ["PlotFeed", "standins/Communications", TEST_SUPPORT]
                                           # the later readers: the log walk, the log viewer's files, lfsutil
                                           + ["CallflowDesk/core", "TraceDeck/core", "standins/lfsutil"]
                                           # the remote service, the audio image, the dump tools
                                           + ["RelayHost", "AudioBench/core", "ZIRK/core"]),
    # The main program (not a module): its composition side makes the Logger (linked) for its
    # start-up session.
    ("ZIRK/core",               NO_QT, CORE_BASE),
    ("ZIRK",                    QT,    CORE_BASE + QT_BASE + ["ZIRK/core", "standins/Logger/core"]),
    # The graph viewer reads the blocks of its analyser plug-in (PlotFeedExchange.h); its
    # folder is its Qt part's. Its pane grid's rules use the chart kit's rules, its windows
    # the chart kit.
    ("PlotDesk/core",           NO_QT, CORE_BASE + ["PlotFeed", "ChartCtrl/core"]),
    ("PlotDesk",                QT,    CORE_BASE + QT_BASE + ["PlotDesk/core", "PlotDesk/Graph", "PlotFeed",
                                                              "ChartCtrl/core", "ChartCtrl"]),
    ("PlotDesk/Graph",          QT,    CORE_BASE + QT_BASE + ["PlotDesk/core", "PlotFeed", "ChartCtrl/core",
                                                              "ChartCtrl"]),
    # The audio module's play-track dialog draws its waveform with the chart kit.
    ("AudioBench",              QT,    CORE_BASE + QT_BASE + ["AudioBench/core", "ChartCtrl/core", "ChartCtrl"]),
    # Our Logger: its core converts raw dumps with the device link's framing.
    ("standins/Logger/core",    NO_QT, CORE_BASE + ["standins/Communications"]),
    # Its tests write raw streams in the device link's framing and play the simulator.
    ("standins/Logger",         QT,    CORE_BASE + QT_BASE + ["standins/Logger/core", "standins/Communications",
                                                              "standins/devsim"]),
]

TEST_FOLDERS = ("tests", "fuzz")
SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".c", ".cc", ".cpp", ".cxx", ".inl")
# Not our code, or not code at all.
SKIP_TOP = {"build", "deps", "samples", "cmake"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_ANGLE = re.compile(r"^(Q[A-Za-z]|q[a-z0-9_]*\.h$)")
NOT_QT = {"quadmath.h"}
QT_GENERATED = re.compile(r"(^|/)(ui_[^/]*\.h|moc_[^/]*\.cpp|[^/]*\.moc)$")


class Row:
    def __init__(self, folder, qt, uses):
        self.folder, self.qt, self.uses = folder, qt, set(uses)


def in_test_tree(folder):
    """True for a folder inside a test tree (see Checker.place)."""
    parts = folder.split("/")
    first = 2 if parts[0] == "tests" else 1
    return any(part in TEST_FOLDERS for part in parts[first:])


def module_rows(modules):
    """The rows of the modules that zirk_add_module made (the entries of zirk_modules.json)."""
    rows = []
    for entry in modules:
        core, ui = entry.get("core", []), entry.get("ui", [])
        for folder in ui:
            rows.append((folder, QT, CORE_BASE + QT_BASE + core))
        for folder in core:
            if folder not in ui:
                rows.append((folder, NO_QT, CORE_BASE + [f for f in core if f not in ui]))
        # A module that is all core in <module>/core (its window comes later): its folder, where
        # its tests live, is Qt-free over its core.
        for folder in core:
            top = os.path.dirname(folder)
            if os.path.basename(folder) == "core" and top and not ui and top not in core:
                rows.append((top, NO_QT, CORE_BASE + core))
    return [row for row in rows if not in_test_tree(row[0])]


def read_modules(build):
    """The list of modules the build's recipe wrote."""
    path = os.path.join(build, "zirk_modules.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        sys.exit(f"check_layers: cannot read {path}: {error} (configure the build first)")


class Place:
    """Where a file sits: its row, and the test tree it belongs to (if any)."""

    def __init__(self, row, tests):
        self.row, self.tests = row, tests


class Checker:
    def __init__(self, source, roots, modules=()):
        self.source = source
        self.roots = roots
        # A hand row wins over the build's row of the same folder.
        self.rows = {folder: Row(folder, qt, uses) for folder, qt, uses in module_rows(modules)}
        self.rows.update({folder: Row(folder, qt, uses) for folder, qt, uses in ROWS})
        self.files = self.find_sources()
        self.file_set = set(self.files)
        self.basenames = {os.path.basename(f) for f in self.files}
        self.faults = []
        self.includes = {f: self.read_includes(f) for f in self.files}
        self.qt_memo = {}
        self.resolved = {}

    # --- the tree -------------------------------------------------------------------------

    def find_sources(self):
        found = []
        for top, dirs, names in os.walk(self.source):
            rel_top = os.path.relpath(top, self.source)
            dirs[:] = sorted(d for d in dirs if self.walk_into(rel_top, top, d))
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    found.append(os.path.normpath(os.path.join(rel_top, name)))
        return found

    def walk_into(self, rel_top, top, d):
        if d.startswith(".") or os.path.exists(os.path.join(top, d, "CMakeCache.txt")):
            return False
        return not (rel_top == "." and (d in SKIP_TOP or d.startswith("build")))

    def read_includes(self, path):
        out = []
        with open(os.path.join(self.source, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m:
                    out.append((number, m.group(1) == '"', m.group(2)))
        return out

    def place(self, path):
        """The row and test tree of a file, or None when no row covers it."""
        parts = os.path.dirname(path).split("/")
        tests = None
        # Under the top tests folder a test tree starts one level deeper (tests/recipe/tests).
        first = 2 if parts[0] == "tests" else 1
        for i, part in enumerate(parts):
            if part in TEST_FOLDERS and i >= first:
                tests = "/".join(parts[: i + 1])
                parts = parts[:i]
                break
        for n in range(len(parts), 0, -1):
            row = self.rows.get("/".join(parts[:n]))
            if row:
                # A core folder is a layer of its own: it needs its own row.
                if "core" in parts[n:]:
                    return None
                return Place(row, tests)
        return None

    # --- resolving --------------------------------------------------------------------------

    def resolve(self, path, quoted, name):
        """The files an include can name: the same-folder hit alone, else every root's hit."""
        key = (os.path.dirname(path), quoted, name)
        if key not in self.resolved:
            self.resolved[key] = self.search(path, quoted, name)
        return self.resolved[key]

    def search(self, path, quoted, name):
        if quoted:
            here = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if here in self.file_set:
                return [here]
        hits = []
        for root in self.roots:
            candidate = os.path.normpath(os.path.join(root, name))
            if candidate in self.file_set and candidate not in hits:
                hits.append(candidate)
        return hits

    @staticmethod
    def is_qt_name(quoted, name):
        if QT_GENERATED.search(name):
            return True
        base = name if not quoted else name.split("/")[-1]
        return bool(QT_ANGLE.match(base)) and base not in NOT_QT

    def qt_chain(self, path):
        """How a file of ours reaches Qt: the shortest list of "file:line" steps ending at a Qt
        header, or None."""
        if path not in self.qt_memo:
            self.qt_memo[path] = self.find_qt(path)
        return self.qt_memo[path]

    def find_qt(self, start):
        came_from = {start: None}
        queue = [start]
        for path in queue:
            for number, quoted, name in self.includes[path]:
                hits = self.resolve(path, quoted, name)
                if not hits and self.is_qt_name(quoted, name):
                    chain = [f"{path}:{number} {self.spelled(quoted, name)}"]
                    step = came_from[path]
                    while step:
                        chain.insert(0, step[0])
                        step = came_from[step[1]]
                    return chain
                for hit in hits[:1]:
                    if hit not in came_from:
                        came_from[hit] = (f"{path}:{number}", path)
                        queue.append(hit)
        return None

    @staticmethod
    def spelled(quoted, name):
        return f'"{name}"' if quoted else f"<{name}>"

    # --- checking ---------------------------------------------------------------------------

    def fault(self, path, line, text):
        self.faults.append(f"{path}:{line}: {text}" if line else f"{path}: {text}")

    def run(self):
        missing_rows = {}
        for path in self.files:
            place = self.place(path)
            if place is None:
                missing_rows.setdefault(os.path.dirname(path), path)
                continue
            for number, quoted, name in self.includes[path]:
                self.check_include(path, place, number, quoted, name)
        for folder, path in sorted(missing_rows.items()):
            self.fault(path, 0, f"no row of the layer table covers {folder}/: make the module with "
                                "zirk_add_module, or add a row to tools/check_layers.py (a */core folder "
                                "needs a row of its own)")
        return self.faults

    def check_include(self, path, place, number, quoted, name):
        row, spelled = place.row, self.spelled(quoted, name)
        where = (place.tests or row.folder) + "/"
        hits = self.resolve(path, quoted, name)
        if not hits:
            if self.is_qt_name(quoted, name):
                if not row.qt:
                    self.fault(path, number, f"{spelled} is Qt; {where} is Qt-free")
            elif quoted and os.path.basename(name) in self.basenames:
                self.fault(path, number, f"{spelled} is in none of the include roots "
                                         f"({', '.join(self.roots)}); include it by its path from one")
            return
        if len(hits) > 1:
            self.fault(path, number, f"{spelled} names {' and '.join(hits)}; include it by a path that names one")
            return
        target = hits[0]
        there = self.place(target)
        if there is None:
            return  # reported once for its folder
        if not self.may_include(place, there):
            self.fault(path, number, self.why_not(place, there, spelled, target))
        elif not row.qt:
            chain = self.qt_chain(target)
            if chain:
                self.fault(path, number, f"{spelled} brings in Qt ({' -> '.join(chain)}); "
                                         f"{where} is Qt-free")

    def may_include(self, place, there):
        if there.tests:
            return there.tests == place.tests
        if there.row is place.row:
            return True
        uses = set(place.row.uses)
        if place.tests:
            uses |= {place.row.folder, TEST_SUPPORT}
        return ANY in uses or there.row.folder in uses

    @staticmethod
    def why_not(place, there, spelled, target):
        if there.tests:
            return (f"{spelled} is test code of {there.tests}/; test code shared between folders "
                    "belongs in tests/support/")
        who = place.tests or place.row.folder
        allowed = sorted(place.row.uses | ({place.row.folder, TEST_SUPPORT} if place.tests else set()))
        return (f"{spelled} ({target}) points up or across the layers: {who}/ may include "
                f"{', '.join(f + '/' for f in allowed) or 'nothing outside itself'}")


def in_build(folder, build):
    return folder == build or folder.startswith(build + os.sep)


def include_roots(source, build):
    """The -I folders inside the source tree, from the build's compilation database."""
    database = os.path.join(build, "compile_commands.json")
    try:
        with open(database, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as error:
        sys.exit(f"check_layers: cannot read {database}: {error} (configure the build first)")
    roots = []
    source = os.path.realpath(source)
    build = os.path.realpath(build)
    for entry in entries:
        args = entry.get("arguments") or shlex.split(entry.get("command", ""))
        for i, arg in enumerate(args):
            folder = None
            if arg == "-I" and i + 1 < len(args):
                folder = args[i + 1]
            elif arg.startswith("-I") and len(arg) > 2:
                folder = arg[2:]
            if folder is None:
                continue
            folder = os.path.realpath(os.path.join(entry.get("directory", ""), folder))
            if folder == source or folder.startswith(source + os.sep):
                rel = os.path.relpath(folder, source)
                if rel.split(os.sep)[0] in SKIP_TOP or rel.startswith("build") or in_build(folder, build):
                    continue  # generated headers
                if rel not in roots:
                    roots.append(rel)
    return roots


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks the include layers of our code.")
    parser.add_argument("--source", default=os.path.dirname(here))
    parser.add_argument("--build", default=None, help="build tree (default: <source>/build)")
    args = parser.parse_args()
    build = args.build or os.path.join(args.source, "build")
    checker = Checker(os.path.realpath(args.source), include_roots(args.source, build), read_modules(build))
    faults = checker.run()
    for line in faults:
        print(line)
    if faults:
        print(f"check_layers: {len(faults)} fault(s) in {len(checker.files)} files")
        return 1
    print(f"check_layers: {len(checker.files)} files, every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
