#!/usr/bin/env bash
# The studio ends, and never hangs, when it is told to from outside: $1 is the studio, $2 the case, $3 the number
# of runs of "destroyed", $4 "openbox" to run under that window manager or "none" for none.
#   destroyed N  N runs; in each the main X window is destroyed from outside (xdotool windowclose) at a random
#                moment between 0 and 8 seconds after it appeared: exit status 0 within the time limit, the lost
#                window logged.
#   TERM, INT    the signal once the landing shows: exit status 0 within the time limit, the settings written.
# A run that fails keeps its log and a screenshot in the work folder.
set -u
exe="$1"
case_name="$2"
runs="${3:-10}"
wm="${4:-none}"
source "$(dirname "$0")/studio-display.sh"
session_work
export VELMORA_LOG_LEVEL=1
limit=60

fail() {
    failed=1
    echo "FAILED ($case_name, $wm): $1"
    import -window root "$work/failed.png" 2>/dev/null && echo "screenshot: $work/failed.png"
    tail -20 "$log"
    exit 1
}

start_display
if [ "$wm" = openbox ]; then
    start_openbox 10 || fail "openbox did not start"
fi
case "$case_name" in
destroyed)
    for run in $(seq 1 "$runs"); do
        log="$work/log-$run"
        "$exe" >"$log" 2>&1 &
        pid=$!
        id=$(wait_for_window "Velmora - New Project")
        [ -n "$id" ] || fail "run $run: the main window did not appear"
        # A random moment: while the engine starts, while the landing loads, or after it shows.
        moment=$((RANDOM % 8000))
        deadline=$(($(date +%s%N) + moment * 1000000))
        until_true '[ "$(date +%s%N)" -ge "$deadline" ]' 10
        xdotool windowclose "$id" 2>/dev/null
        wait_for_exit "$pid" $limit
        pid=""
        [ "$status" -ne 124 ] || fail "run $run: hung after its window was destroyed ${moment} ms after it appeared"
        [ "$status" -eq 0 ] || fail "run $run: exit status $status after its window was destroyed"
        grep -q "the X window was destroyed from outside" "$log" || fail "run $run: the lost window is not logged"
    done
    echo "velmora: $runs destroyed windows, each ended cleanly"
    ;;
TERM | INT)
    log="$work/log"
    # Job control on: a background job of a script would otherwise start with SIGINT ignored.
    set -m
    "$exe" >"$log" 2>&1 &
    set +m
    pid=$!
    [ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
    wait_for_line "ScreenLayouts -> mode : -1" $limit "$log" || fail "no landing"
    kill -"$case_name" "$pid"
    wait_for_exit "$pid" $limit
    pid=""
    [ "$status" -ne 124 ] || fail "SIG$case_name did not end the program"
    [ "$status" -eq 0 ] || fail "exit status $status after SIG$case_name"
    [ -s "$XDG_CONFIG_HOME/velmora/velmora-1.6.4.ini" ] || fail "the layout was not saved on the way out"
    echo "velmora: SIG$case_name ended the program cleanly"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
