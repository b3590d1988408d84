#!/bin/sh
# The tests' own sound server: a PulseAudio daemon with one null sink (zirk_null) that listens
# on <dir>/native, with <dir> as its runtime folder and <dir>/home as its home, so that it
# touches nothing of the user's and also runs as root.
#   sound_server.sh start <dir>   stops a server left there, starts one, waits until it answers
#   sound_server.sh stop <dir>    stops it by the process id in its pid file
# Tests reach it with PULSE_SERVER=unix:<dir>/native and XDG_RUNTIME_DIR=<dir>.
set -eu

fail() {
    echo "sound_server: $*" >&2
    exit 1
}

[ $# -eq 2 ] || fail "usage: sound_server.sh start|stop <dir>"
action="$1"
dir="$2"
pidfile="$dir/pulse/pid"
socket="$dir/native"

stop_server() {
    [ -f "$pidfile" ] || return 0
    pid="$(cat "$pidfile" 2>/dev/null || true)"
    case "$pid" in '' | *[!0-9]*) rm -f "$pidfile"; return 0 ;; esac
    # Only a PulseAudio daemon: a stale file may name a process id that is now someone else's.
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null || true)" = "pulseaudio" ]; then
        kill -TERM "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null; do
            i=$((i + 1))
            [ "$i" -le 50 ] || { kill -KILL "$pid" 2>/dev/null || true; break; }
            sleep 0.1
        done
    fi
    rm -f "$pidfile"
}

case "$action" in
start)
    command -v pulseaudio >/dev/null || fail "pulseaudio is not installed (deps/apt-packages.txt)"
    command -v pactl >/dev/null || fail "pactl is not installed (pulseaudio-utils)"
    # A Unix socket path holds at most 107 bytes.
    [ "${#socket}" -le 107 ] || fail "the socket path $socket is too long for a Unix socket"
    mkdir -p "$dir/home"
    chmod 0700 "$dir"
    stop_server
    rm -f "$socket"
    XDG_RUNTIME_DIR="$dir" HOME="$dir/home" pulseaudio -n --daemonize=yes --use-pid-file=yes \
        --exit-idle-time=-1 --disallow-exit --log-target=file:"$dir/server.log" \
        -L "module-null-sink sink_name=zirk_null" \
        -L "module-native-protocol-unix socket=$socket auth-anonymous=1" ||
        fail "pulseaudio did not start; see $dir/server.log"
    i=0
    until PULSE_SERVER="unix:$socket" pactl info >/dev/null 2>&1; do
        i=$((i + 1))
        [ "$i" -le 100 ] || fail "the sound server at $socket does not answer; see $dir/server.log"
        sleep 0.1
    done
    PULSE_SERVER="unix:$socket" pactl set-default-sink zirk_null
    echo "sound server at unix:$socket (process $(cat "$pidfile"))"
    ;;
stop)
    stop_server
    rm -f "$socket"
    ;;
*)
    fail "unknown action $action"
    ;;
esac
