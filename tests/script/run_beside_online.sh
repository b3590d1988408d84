#!/usr/bin/env bash
# `./zirk run` while an online ZIRK holds the data folder's online lock: it starts no simulator,
# leaves the configuration byte for byte as it was, and still starts ZIRK (here a stand-in that
# notes its command line). The build tree it runs from is a configured one with nothing to build,
# holding the real simulator and zirk-tool, so that a run that ignored the lock would change the
# configuration for real.
# usage: run_beside_online.sh <source folder> <program folder> <scratch folder>
set -euo pipefail
src="$1" program="$2" scratch="$3"

rm -rf "$scratch"
mkdir -p "$scratch/project" "$scratch/build/zirk" "$scratch/data/config"
printf 'cmake_minimum_required(VERSION 3.20)\nproject(nothing NONE)\n' >"$scratch/project/CMakeLists.txt"
cmake -S "$scratch/project" -B "$scratch/build" -G Ninja >/dev/null
ln -s "$program/zirk-tool" "$program/devsim" "$scratch/build/zirk/"
printf '#!/bin/sh\necho "$@" >"%s"\n' "$scratch/zirk-args" >"$scratch/build/zirk/ZIRK"
chmod +x "$scratch/build/zirk/ZIRK"

config="$scratch/data/config/zirk.xml"
"$program/zirk-tool" config set "$config" 'Communications\Device_0_Settings\COMName' /dev/pts/running >/dev/null
cp "$config" "$scratch/before.xml"

status=0
ZIRK_DATA_DIR="$scratch/data" ZIRK_BUILD_DIR="$scratch/build" DISPLAY=:99 \
    flock "$scratch/data/ZIRK-Online.lock" "$src/zirk" run >"$scratch/run.out" 2>&1 || status=$?
cat "$scratch/run.out"

failed=0
check() {
    if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=$((failed + 1)); fi
}
check "the run ends with status 0 (got $status)" '[ "$status" -eq 0 ]'
check "the configuration is byte-equal" 'cmp -s "$scratch/before.xml" "$config"'
check "no simulator was started" '! grep -q "is the simulator on" "$scratch/run.out"'
check "ZIRK was started, asked for online" '[ "$(cat "$scratch/zirk-args" 2>/dev/null)" = "-c" ]'
echo "checks failed: $failed"
[ "$failed" -eq 0 ]
