#!/usr/bin/env python3
"""ZIRK started and closed on an X server as a user would, from a writable program folder (so
that it is the data folder), with HOME an empty folder and the font and graphics caches
elsewhere. Afterwards HOME must still be empty, the window's geometry and look must be in the
data folder's config/ZIRK.ini, and no lock file may be left.

usage: check_footprint.py <program folder> <scratch folder>"""
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

START_TIMEOUT = 90
CLOSE_TIMEOUT = 60


def link_or_copy(source, target):
    """Programs and libraries are only read: hard-linked where the file system allows. The
    rest is copied, as the program may change it."""
    if source.endswith(".so") or os.access(source, os.X_OK):
        try:
            os.link(source, target)
            return target
        except OSError:
            pass
    return shutil.copy2(source, target)


def writable_program_folder(shipped, folder):
    """A program folder of its own, made from what the shipped one ships: the build's program
    folder is also the data folder of the tools and of `./zirk run`."""
    written = shutil.ignore_patterns("Logs", "temp", "*.lock", "zirk.xml", "ZIRK.ini")
    shutil.copytree(shipped, folder, copy_function=link_or_copy, ignore=written)
    return folder


def files_under(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if not p.is_dir())


def wait_for_window(program, process):
    """Until the trace log says the start-up is done (or the program ended)."""
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        for log in program.glob("Logs/*/ZIRK.log"):
            if "Start-up done".encode("utf-16-le") in log.read_bytes():  # the trace log is UTF-16
                return True
        time.sleep(0.2)
    return False


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    shipped = pathlib.Path(sys.argv[1])
    scratch = pathlib.Path(sys.argv[2])
    shutil.rmtree(scratch, ignore_errors=True)
    program = writable_program_folder(shipped, scratch / "program")
    home = scratch / "home"
    cache = scratch / "cache"
    home.mkdir()
    cache.mkdir()

    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "ZIRK_DATA_DIR"}
    env.update(HOME=str(home), XDG_CACHE_HOME=str(cache), QT_QPA_PLATFORM="xcb")
    process = subprocess.Popen([str(program / "ZIRK"), "-c", "-s"], env=env, cwd=str(scratch),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    failures = []
    if not wait_for_window(program, process):
        failures.append("the main window did not come up")
    process.send_signal(signal.SIGTERM)
    try:
        output, _ = process.communicate(timeout=CLOSE_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        output, _ = process.communicate()
        failures.append("ZIRK did not close on SIGTERM")
    if process.returncode != 0:
        failures.append(f"ZIRK exited with {process.returncode}")

    left = files_under(home)
    if left:
        failures.append(f"written into HOME: {left}")
    ini = program / "config" / "ZIRK.ini"
    text = ini.read_text(errors="replace") if ini.exists() else ""
    for key in ("[MainFrame]", "Geometry=", "ApplicationLook="):
        if key not in text:
            failures.append(f"{ini} lacks {key}")
    locks = [f for f in files_under(program) if f.endswith(".lock")]
    if locks:
        failures.append(f"lock files left in the data folder: {locks}")

    if failures:
        print(output)
        for failure in failures:
            print("FAILED:", failure)
        return 1
    print("ok: HOME untouched; config/ZIRK.ini:\n" + text)
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
