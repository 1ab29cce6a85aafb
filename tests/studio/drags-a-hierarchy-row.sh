#!/usr/bin/env bash
# Drives the studio as a user on an X display of its own (1280x800): signs in, drags the "Misc" layer row of the new
# project's stage onto the upper half of the "Ground" row with xdotool, and undoes the move with Ctrl+Z. Screenshots
# of the hierarchy window show the rows from Ground to Misc as Misc first and the others one row lower after the
# drop, and the window as it was before after the undo. Every wait polls the log or the screen.
set -u
exe="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/studio-display.sh"
private_settings "$work"
# An X server of the session's own: sessions run side by side, and keys typed into a shared one would reach
# another session's window.
start_display
# The layout lines the script waits for are DEBUG lines.
export VELMORA_LOG_LEVEL=1
"$exe" > "$work/log" 2>&1 & pid=$!
trap 'kill -KILL $pid 2>/dev/null; stop_display; rm -rf "$work"' EXIT

fail() {
    echo "$1"
    tail -20 "$work/log"
    exit 1
}
# Polls a command until it succeeds, for up to $1 seconds.
within() {
    local end=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -lt "$end" ]; do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}
# xdotool events need a little time between press and release for the UI to see both in separate frames.
click() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool mousedown 1; sleep 0.2; xdotool mouseup 1; sleep 0.3; }
chord() { xdotool keydown ctrl; sleep 0.1; xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; sleep 0.1; xdotool keyup ctrl; }
# A region of the screen as a PNG file: shot <file> <width>x<height>+<x>+<y>.
shot() { import -window root -crop "$2" +repage "$1" 2>/dev/null; }
# The number of pixels in which two images differ (beyond a tolerance for the renderer's rounding).
differing() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
same() { [ "$(differing "$1" "$2")" = "0" ]; }
# Waits until a region stops changing for two seconds: the frames the UI still owes have been drawn (a frame of
# the sanitizer build on a loaded machine can take longer than a second).
settled() {
    shot "$work/settle-a.png" "$1"
    sleep 1
    shot "$work/settle-b.png" "$1"
    same "$work/settle-a.png" "$work/settle-b.png" || return 1
    sleep 1
    shot "$work/settle-c.png" "$1"
    same "$work/settle-b.png" "$work/settle-c.png"
}

read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
[ "$width" = 1280 ] && [ "$height" = 800 ] || fail "the rows' places assume a 1280x800 screen, not ${width}x${height}"
windowShown() { xwininfo -root -tree 2>/dev/null | grep -q '"Velmora'; }
within 60 windowShown || fail "the main window did not appear"
within 60 grep -q "ScreenLayouts -> mode : -1" "$work/log" || fail "no landing"

# The sign-in form in the middle of the window: the e-mail field above the centre, the password below it.
sign_in $((width / 2 - 25)) $((height / 2 - 30)) $((width / 2 - 25)) $((height / 2 + 38)) "$work/log" ||
    fail "no editor after signing in"

# The hierarchy window's rows of the stage's layers, 25 pixels apart: Ground's centre at y 158, Misc's at 283.
region="240x420+8+90"
rowTop() { echo $((146 + 25 * $1)); }
strip() { convert "$1" -crop "236x24+2+$(($(rowTop "$2") - 90))" +repage "$3"; }
# Misc becomes the current layer first: the drag's press would make it so, and undoing the move keeps it.
xdotool mousemove 125 700
within 30 settled "$region" || fail "the hierarchy window does not settle"
shot "$work/editor.png" "$region"
# Misc's own row shows it: a slow frame can lose the click, which is then made again.
current() {
    settled "$region" || return 1
    shot "$work/before.png" "$region"
    strip "$work/editor.png" 5 "$work/misc-editor.png"
    strip "$work/before.png" 5 "$work/misc-current.png"
    ! same "$work/misc-editor.png" "$work/misc-current.png"
}
for attempt in 1 2 3; do
    click 62 283
    xdotool mousemove 125 700
    within 10 current && break
    [ "$attempt" -lt 3 ] || fail "a click on the Misc row does not make it the current layer"
done

# Press, move past the drag threshold in steps, hold over Ground until the insertion line shows, release.
xdotool mousemove 62 283; sleep 0.3
xdotool mousedown 1; sleep 0.3
for y in 278 270 260 240 220 200 180 160 152; do
    xdotool mousemove 62 "$y"
    sleep 0.05
done
# The insertion line: one pixel row at Ground's top edge.
convert "$work/before.png" -crop "200x1+32+$(($(rowTop 0) - 90))" +repage "$work/no-line.png"
lineShown() {
    shot "$work/line.png" "200x1+40+$(rowTop 0)"
    ! same "$work/line.png" "$work/no-line.png"
}
within 30 lineShown || { xdotool mouseup 1; fail "dragging the Misc row over Ground shows nothing"; }
# The pointer stays over Ground until the window shows the drop: a slow frame reads the release with the pointer
# where it is then. The rows two to four below the pointer, clear of the drag's tooltip, show the drop first.
xdotool mouseup 1
shifted() {
    shot "$work/dropped.png" "$region" || return 1
    for row in 1 2 3; do
        strip "$work/before.png" "$row" "$work/expected.png"
        strip "$work/dropped.png" $((row + 1)) "$work/actual.png"
        same "$work/expected.png" "$work/actual.png" || return 1
    done
}
within 30 shifted || fail "the rows below Ground did not move down after the release"
xdotool mousemove 125 700

# Rows 0 (Ground) to 4 (Facility) move one row down and Misc (row 5) takes Ground's place; the rows above and below
# keep theirs.
reordered() {
    shot "$work/after.png" "$region" || return 1
    strip "$work/before.png" 5 "$work/expected.png"
    strip "$work/after.png" 0 "$work/actual.png"
    same "$work/expected.png" "$work/actual.png" || return 1
    for row in 0 1 2 3 4; do
        strip "$work/before.png" "$row" "$work/expected.png"
        strip "$work/after.png" $((row + 1)) "$work/actual.png"
        same "$work/expected.png" "$work/actual.png" || return 1
    done
    for row in -1 6 7; do
        strip "$work/before.png" "$row" "$work/expected.png"
        strip "$work/after.png" "$row" "$work/actual.png"
        same "$work/expected.png" "$work/actual.png" || return 1
    done
}
within 30 reordered || fail "after the drop the hierarchy does not show Misc before Ground"

chord z
restored() {
    shot "$work/undone.png" "$region"
    same "$work/undone.png" "$work/before.png"
}
within 30 restored || fail "Ctrl+Z did not restore the hierarchy window ($(differing "$work/undone.png" "$work/before.png") pixels differ)"
echo "Misc dragged before Ground, undone with Ctrl+Z"
