#!/usr/bin/env bash
# `sortie play` under a virtual X display, ended one way or another. Every way out is the same:
# exit status 0, "sortie play: closed", the way named in the log, the progress store closed whole
# (no write-ahead log left beside it) and holding what the game wrote. A level that does not exist
# is refused before the store is touched.
#
#   play_quit.sh SORTIE CLOSE_WINDOW HOW     HOW: sigterm | sigint | close | unknown_level
#
# Starts its own Xvfb; exits 77 (skipped) with one line saying why when it cannot.
set -u
sortie=$1
closer=$2
how=$3

if ! command -v Xvfb > /dev/null 2>&1; then
    echo "skipped: Xvfb is not installed (Debian package xvfb, listed in deps/apt.txt)"
    exit 77
fi
dir=$(mktemp -d)
xvfb_pid=
play_pid=
cleanup() {
    [ -n "$play_pid" ] && kill -KILL "$play_pid" 2> /dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2> /dev/null
    wait 2> /dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($how): $*"
    echo "display $DISPLAY; its server $(kill -0 "$xvfb_pid" 2> /dev/null && echo alive || echo gone); probe $("$closer" --probe && echo answers)"
    for f in out err log xvfb.log; do
        [ -f "$dir/$f" ] && { echo "--- $f"; tail -n 20 "$dir/$f"; }
    done
    exit 1
}

# Xvfb chooses a free display and writes its number to the file. Servers that start at the same
# moment can both claim a number, and the loser goes away: the display is taken only once its
# server is still there and answers, else a new one is started.
start_xvfb() {
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3> "$dir/display" 2> "$dir/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && break
        kill -0 "$xvfb_pid" 2> /dev/null || break
        sleep 0.1
    done
    if [ -s "$dir/display" ]; then
        export DISPLAY=":$(head -n 1 "$dir/display")"
        sleep 0.2
        kill -0 "$xvfb_pid" 2> /dev/null && "$closer" --probe 2> /dev/null && return 0
    fi
    kill -TERM "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
    xvfb_pid=
    return 1
}
started=
for _ in 1 2 3; do
    start_xvfb && { started=1; break; }
done
if [ -z "$started" ]; then
    echo "skipped: Xvfb cannot start here: $(tail -n 1 "$dir/xvfb.log")"
    exit 77
fi
export SDL_AUDIODRIVER=dummy
# Under the sanitizers: what the D-Bus library (opened by SDL's video) keeps is not the game's.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_DATA_HOME="$dir/data"
# The player's own settings and state folders are not the test's to read or write.
export XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state"
level=05
[ "$how" = unknown_level ] && level=99

# Under a heavy load a client can fail to reach a display that has just started; such a start
# is tried again on a new display, up to three times.
play() {
    rm -f "$dir/log" "$dir/out" "$dir/err"
    "$sortie" play --level "$level" --store "$dir/progress.db" --log "$dir/log" > "$dir/out" 2> "$dir/err" &
    play_pid=$!
}
no_display() { grep -q "^sortie play: no video display" "$dir/err" 2> /dev/null; }
for attempt in 1 2 3; do
    play
    # Either the window shows, or the game ends (a refusal, or a display it could not reach).
    for _ in $(seq 300); do
        grep -q "^play: pictures go to" "$dir/log" 2> /dev/null && break
        kill -0 "$play_pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -0 "$play_pid" 2> /dev/null && break
    wait "$play_pid"
    status=$?
    play_pid=
    no_display && [ "$attempt" -lt 3 ] || break
    kill -TERM "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
    start_xvfb || { echo "skipped: Xvfb cannot start here: $(tail -n 1 "$dir/xvfb.log")"; exit 77; }
done

if [ "$how" = unknown_level ]; then
    [ -z "$play_pid" ] || fail "still running: a window opened for a level that does not exist"
    [ "$status" -eq 1 ] || fail "exit status $status, not 1"
    grep -qx "sortie play: level 99 does not exist; the game has 11" "$dir/err" || fail "no refusal on standard error"
    [ ! -e "$dir/progress.db" ] || fail "the store was opened for a level that does not exist"
    echo "ok: play --level 99 refused, the store untouched"
    exit 0
fi

[ -n "$play_pid" ] || fail "the game ended (status $status) before its window showed"
grep -q "^play: pictures go to" "$dir/log" || fail "no window within 30 s"
# A few frames of the mission, so the store has written as it plays.
sleep 0.5

case "$how" in
    sigterm) kill -TERM "$play_pid"; reason="SIGTERM" ;;
    sigint) kill -INT "$play_pid"; reason="Ctrl+C (SIGINT)" ;;
    close) "$closer" || fail "the close button could not be pressed"; reason="the window was closed" ;;
    *) echo "unknown way out: $how"; exit 2 ;;
esac

for _ in $(seq 300); do
    kill -0 "$play_pid" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$play_pid" 2> /dev/null && fail "still running 30 s after it was asked to end"
wait "$play_pid"
status=$?
play_pid=
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
grep -qx "sortie play: closed" "$dir/out" || fail "no closing line"
grep -qx "play: closing: $reason" "$dir/log" || fail "the log does not name the way out ($reason)"
[ ! -e "$dir/progress.db-wal" ] || fail "the store was left open: its write-ahead log is still there"
printf 'expect-key LevelToPlay "%s"\n' "$level" > "$dir/check.sortie"
"$sortie" --store "$dir/progress.db" script "$dir/check.sortie" > "$dir/check.out" 2>&1 ||
    fail "the store does not hold the level played: $(cat "$dir/check.out")"
echo "ok: $reason ended the game cleanly"
