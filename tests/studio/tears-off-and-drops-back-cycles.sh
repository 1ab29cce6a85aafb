#!/usr/bin/env bash
# Tears the asset window off and drops it back onto the main window many times over ($2 cycles, 100 unless told),
# as a user would with one press each: out past the bottom edge, back onto the window, released. Afterwards the
# studio has made no X window beyond the first temporary window, logged no X error, and quits with status 0.
# No window manager runs: the program alone owns every window on the server, so the tree counts its windows.
set -u
exe="$1"
cycles="${2:-100}"
source "$(dirname "$0")/studio-display.sh"
work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
log="$work/log"

fail() {
    echo "FAILED: $1"
    grep -E "WindowMigrator|W/|E/|X Error|X error" "$log" | tail -20
    exit 1
}
# Waits up to $2 seconds  for the command in $1 to succeed.
until_true() {
    for _ in $(seq 1 $(($2 * 50))); do
        eval "$1" && return 0
        sleep 0.02
    done
    return 1
}
count() { grep -c "$1" "$log"; }
windows() { xwininfo -root -tree | grep -c '^ *0x'; }
temporary_id() { xwininfo -root -tree | awk '/"Velmora \(Temporary Window\)"/ { print $1; exit }'; }
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ { print $3 }'; }
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
# The UI sees each event in a frame of its own only with a little time between them.
step=0.06
press() { xdotool mousemove "$1" "$2" sleep $step mousedown 1 sleep $step; }
release() { xdotool mouseup 1 sleep $step; }

start_display
"$exe" >"$log" 2>&1 &
pid=$!
main=$(wait_for_window "Velmora - New Project")
[ -n "$main" ] || fail "the main window did not appear"
until_true "grep -q 'ScreenLayouts\|Login\|login' '$log'" 10
sleep 1
xdotool windowsize "$main" 1000 640
xdotool windowmove "$main" 0 0
until_true '[ "$(geometry "$main")" = "0 0 1000 640" ]' 10 || fail "the main window is $(geometry "$main")"

# Signing in: the form sits in the middle of the window; the form is given time, as a user's typing would.
xdotool mousemove 475 303 sleep 0.3 click 1 sleep 0.5 type --delay 60 "tester@example.org"
xdotool mousemove 475 332 sleep 0.3 click 1 sleep 0.5 type --delay 60 "secret"
xdotool sleep 0.3 key Return
until_true "grep -q 'ScreenLayouts -> mode : 0' '$log'" 15 || fail "no editor after signing in"
sleep 1

tab=(530 415)
out=(530 680)
first=""
before=0
started=$SECONDS
for cycle in $(seq 1 "$cycles"); do
    [ "$cycle" -eq 1 ] && before=$(windows)
    press "${tab[@]}"
    xdotool mousemove "${tab[0]}" 560 sleep $step mousemove "${out[@]}"
    until_true "[ \"\$(count 'state : OutOut0')\" -ge $cycle ]" 10 || fail "cycle $cycle: the window was not torn off"
    if [ -z "$first" ]; then
        until_true '[ -n "$(temporary_id)" ]' 10 || fail "no temporary window"
        first=$(temporary_id)
    fi
    until_true "[ \"\$(map_state $first)\" = IsViewable ]" 10 || fail "cycle $cycle: the temporary window is not shown"
    xdotool mousemove "${tab[0]}" 560 sleep $step mousemove "${tab[@]}" sleep $step
    release
    until_true "[ \"\$(count 'placeWindow() -> window : .*Asset###window.asset, dock : [1-9]')\" -ge $cycle ]" 10 ||
        fail "cycle $cycle: the window was not docked back"
    until_true "[ \"\$(map_state $first)\" = IsUnMapped ]" 10 || fail "cycle $cycle: the temporary window stayed shown"
    [ "$(temporary_id)" = "$first" ] || fail "cycle $cycle: another temporary X window"
    # The pool's window is the only one made after the first tear-off.
    if [ "$cycle" -eq 1 ]; then
        pooled=$(($(windows) - before))
    fi
done
echo "$cycles cycles took $((SECONDS - started)) s"
[ "$(windows)" -eq $((before + pooled)) ] || fail "$(windows) X windows, $before before the first tear-off and $pooled pooled"
grep -qiE "X Error|BadWindow|BadMatch|BadAccess" "$log" && fail "X errors in the log"
# The hidden temporary window had the keyboard; without a window manager nothing gives it back, and the focus
# request is served in its own time.
xdotool windowfocus "$main" 2>/dev/null
until_true '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$((main))" ]' 5
# Held apart, so that a frame sees the keys down together.
xdotool keydown ctrl sleep 0.1 keydown q sleep 0.2 keyup q sleep 0.1 keyup ctrl
wait_for_exit "$pid" 30
pid=""
[ "$status" -eq 0 ] || { cat "$log" | tail -40; fail "velmora exited with $status"; }
echo "$cycles tear-off and drop cycles: one temporary X window, $pooled windows pooled, no X error, exit 0"
