#!/usr/bin/env bash
# Tears the asset window off and drops it back onto the main window many times over ($2 cycles, 100 unless told).
# With no window manager ($3 "none", the default) a cycle is one press: out past the bottom edge, back onto the
# window, released; the program alone owns every window on the server, so the tree counts its windows. Under
# openbox ($3 "openbox") a cycle is two: torn off and dropped beside the window, then the temporary window taken by
# its title bar back onto it, the press the window manager's move used to leave unseen. Afterwards the studio has
# made no X window beyond the first temporary window, logged no X error, and quits with status 0.
set -u
exe="$1"
cycles="${2:-100}"
wm="${3:-none}"
source "$(dirname "$0")/studio-display.sh"
session_work
# The layout lines the script waits for are DEBUG lines.
export VELMORA_LOG_LEVEL=1
log="$work/log"

fail() {
    echo "FAILED: $1"
    tail -20 "$log"
    exit 1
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
if [ "$wm" = openbox ]; then
    start_openbox 5 || fail "openbox did not start"
fi
"$exe" >"$log" 2>&1 &
pid=$!
main=$(wait_for_window "Velmora - New Project")
[ -n "$main" ] || fail "the main window did not appear"
until_true "grep -q 'ScreenLayouts\|Login\|login' '$log'" 10
sleep 1
if [ "$wm" = openbox ]; then
    # The window opens maximized: a double click on its title bar restores it.
    xdotool mousemove 640 8 sleep 0.3 click --repeat 2 --delay 80 1 sleep 1
fi
xdotool windowsize "$main" 1000 640
xdotool windowmove "$main" 0 0
until_true '[ "$(geometry "$main" | cut -d" " -f3-)" = "1000 640" ]' 10 || fail "the main window is $(geometry "$main")"
read -r ox oy _ _ < <(geometry "$main")

# Signing in: the form sits in the middle of the window.
sign_in $((ox + 475)) $((oy + 290)) $((ox + 475)) $((oy + 358)) "$log" || fail "no editor after signing in"

tab=($((ox + 530)) $((oy + 415)))
# The editor's first frames lay the windows out: the asset window's tab is pressed once it stands drawn.
until_true "settled 200x24+$((tab[0] - 100))+$((tab[1] - 12))" 30 || fail "the asset window's tab does not settle"
out=($((ox + 530)) $((oy + 680)))
between=$((oy + 560))
first=""
before=0
started=$SECONDS
# Tear-offs and drops each cycle logs: one of each with one press, two with two.
per=1
[ "$wm" = openbox ] && per=2
for cycle in $(seq 1 "$cycles"); do
    [ "$cycle" -eq 1 ] && before=$(windows)
    # Each step waits for the studio to have seen the one before: a loaded machine draws frames slowly. The studio
    # sees the press where it happened, even when the moves after it come in the same slow frame.
    moving=$(count 'state : Moving')
    press "${tab[@]}"
    xdotool mousemove "${tab[0]}" $between
    until_true "[ \"\$(count 'state : Moving')\" -gt $moving ]" 30 || fail "cycle $cycle: the tab drag did not start"
    xdotool mousemove "${out[@]}"
    until_true "[ \"\$(count 'state : OutOut0')\" -ge $((per * cycle - per + 1)) ]" 30 ||
        fail "cycle $cycle: the window was not torn off"
    if [ -z "$first" ]; then
        until_true '[ -n "$(temporary_id)" ]' 10 || fail "no temporary window"
        first=$(temporary_id)
    fi
    until_true "[ \"\$(map_state $first)\" = IsViewable ]" 10 || fail "cycle $cycle: the temporary window is not shown"
    if [ "$wm" = openbox ]; then
        xdotool mousemove $((out[0] + 30)) $((out[1] + 20)) sleep $step
        release
        until_true "[ \"\$(count 'state : None')\" -ge $((2 * cycle - 1)) ]" 10 || fail "cycle $cycle: not dropped"
        sleep 0.3
        read -r x2 y2 _ _ < <(geometry "$first")
        press $((x2 + 60)) $((y2 + 10))
        xdotool mousemove $((x2 + 20)) $((y2 - 20)) sleep $step
        until_true "[ \"\$(count 'state : OutOut0')\" -ge $((2 * cycle)) ]" 10 ||
            fail "cycle $cycle: the temporary window's only window did not take it along"
    fi
    # The window docks as soon as the studio sees the pointer over the tab strip, the button still down; a release
    # that came before a slow frame saw it there would leave the window where it is. The pointer stays until the
    # studio has docked it, nudged again when it has not.
    docked="[ \"\$(count 'placeWindow() -> window : .*Asset###window.asset, dock : [1-9]')\" -ge $cycle ]"
    xdotool mousemove "${tab[0]}" $between sleep $step mousemove "${tab[@]}" sleep $step
    for attempt in 1 2 3; do
        until_true "$docked" 5 && break
        xdotool mousemove_relative 2 0 sleep $step mousemove "${tab[@]}" sleep $step
    done
    release
    until_true "$docked" 10 || fail "cycle $cycle: the window was not docked back"
    until_true "[ \"\$(map_state $first)\" = IsUnMapped ]" 10 || fail "cycle $cycle: the temporary window stayed shown"
    [ "$(temporary_id)" = "$first" ] || fail "cycle $cycle: another temporary X window"
    # The pool's window is the only one made after the first tear-off.
    if [ "$cycle" -eq 1 ] && [ "$wm" = none ]; then
        pooled=$(($(windows) - before))
    fi
done
echo "$cycles cycles took $((SECONDS - started)) s"
[ "$wm" != none ] || [ "$(windows)" -eq $((before + pooled)) ] || fail "$(windows) X windows, $before before the first tear-off and $pooled pooled"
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
echo "$wm: $cycles tear-off and drop cycles, one temporary X window, no X error, exit 0"
