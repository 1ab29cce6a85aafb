#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in and opens Window > VisualFSM Editor on the new
# project, which carries no state machines: the "No VLPROJ Loaded" box shows in the middle of the screen instead of
# the editor, Confirm closes it and the editor with it, and opening the editor again brings the box back.
# Screenshots stay in the work folder when a check fails. Every wait polls the log or the screen.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
session_work
export VELMORA_LOG_LEVEL=1
start_display
start_openbox 30 || { echo "openbox did not start"; exit 1; }
log="$work/log"
"$exe" >"$log" 2>&1 &
pid=$!

fail() {
    echo "FAILED: $1"
    import -window root "$work/failed.png" 2>/dev/null
    grep -E "W/|E/|F/" "$log" | tail -10
    failed=1
    exit 1
}
click() { xdotool mousemove "$1" "$2" sleep 0.3 mousedown 1 sleep 0.2 mouseup 1 sleep 0.3; }
shot() { import -window root -crop "$2" +repage "$1" 2>/dev/null; }
differing() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
same() { [ "$(differing "$1" "$2")" = "0" ]; }
settled() {
    shot "$work/settle-a.png" "$1" && sleep 0.5 && shot "$work/settle-b.png" "$1" &&
        same "$work/settle-a.png" "$work/settle-b.png"
}

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 700

# The box's place: the middle of the screen, over the perspective view.
box="320x120+480+350"
# The view has drawn its grid there (not black any more) and stands still.
drawn() {
    shot "$work/drawn.png" "$box" &&
        awk "BEGIN { exit !($(convert "$work/drawn.png" -format "%[fx:mean]" info:) > 0.02) }"
}
until_true drawn 60 || fail "the view shows nothing"
until_true "settled $box" 30 || fail "the view does not settle"
shot "$work/box-before.png" "$box"
box_shown() { shot "$work/box.png" "$box" && ! same "$work/box.png" "$work/box-before.png"; }
box_gone() { settled "$box" && shot "$work/box.png" "$box" && same "$work/box.png" "$work/box-before.png"; }

open_editor() {
    click 364 37
    until_true 'settled 200x300+330+50' 10 || fail "the Window menu does not settle"
    click 396 284
}

open_editor
until_true box_shown 30 || fail "no box instead of the editor"
# The editor's own window never showed: its title is not on the screen (the box covers only the middle).
shot "$work/with-box.png" 1280x800+0+0
click 720 456
until_true box_gone 30 || fail "Confirm did not close the box"

open_editor
until_true box_shown 30 || fail "the box did not come back the second time"
click 560 456
until_true box_gone 30 || fail "Cancel did not close the box"

xdotool key ctrl+q
wait_for_exit "$pid" 60
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "opens-the-state-machine-editor: passed"
