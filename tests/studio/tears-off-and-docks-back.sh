#!/usr/bin/env bash
# Drives the editor windows' tear-off as a user on an X server of its own: $1 is the studio, $2 "openbox" to run
# under that window manager or "none" for none. The main window is made 1000 by 640 at the top left of the 1280 by 800 screen, so
# that windows can be dragged past its edges. Positions are read with xwininfo, the migration states from the log.
set -u
exe="$1"
wm="${2:-none}"
source "$(dirname "$0")/studio-display.sh"
work="$(mktemp -d)"
pid=""
wm_pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT
private_settings "$work"
# The layout lines the script waits for are DEBUG lines.
export VELMORA_LOG_LEVEL=1
log="$work/log"

fail() {
    echo "FAILED ($wm): $1"
    grep -E "WindowMigrator|W/|E/|X error" "$log" | tail -20
    import -window root "/tmp/velmora-tear-off-$wm.png" 2>/dev/null && echo "screenshot: /tmp/velmora-tear-off-$wm.png"
    exit 1
}
# xdotool events need a little time between them for the UI to see each in its own frame.
press() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool mousedown 1; sleep 0.3; }
to() { xdotool mousemove "$1" "$2"; sleep 0.4; }
release() { xdotool mouseup 1; sleep 0.8; }
click() { press "$1" "$2"; release; }
chord() { xdotool keydown ctrl; sleep 0.1; xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; sleep 0.1; xdotool keyup ctrl; sleep 0.5; }
# Drags from a point to another in steps, the button held at the end.
drag() {
    press "$1" "$2"
    for i in 1 2 3 4; do
        xdotool mousemove $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4))
        sleep 0.25
    done
    sleep 0.4
}
count() { grep -c "$1" "$log"; }
temporary_id() { xwininfo -root -tree | awk '/"Velmora \(Temporary Window\)"/ { print $1; exit }'; }
# "x y width height map-state" of an X window.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } /Map State:/ { m = $3 } END { print x, y, w, h, m }'
}

start_display
if [ "$wm" = openbox ]; then
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq 1 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not start"
fi

"$exe" >"$log" 2>&1 &
pid=$!
main=$(wait_for_window "Velmora - New Project")
[ -n "$main" ] || fail "the main window did not appear"
sleep 2
if [ "$wm" = openbox ]; then
    # The window opens maximized: a double click on its title bar restores it.
    xdotool mousemove 640 8; sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
fi
xdotool windowsize "$main" 1000 640
xdotool windowmove "$main" 0 0
sleep 1.5
read -r ox oy mw mh _ < <(geometry "$main")
[ "$mw" -eq 1000 ] && [ "$mh" -eq 640 ] || fail "the main window is ${mw}x$mh"

# Signing in: the form sits in the middle of the window.
sign_in $((ox + 475)) $((oy + 303)) $((ox + 475)) $((oy + 332)) "$log" || fail "no editor after signing in"
sleep 1

# The asset window's tab in the bottom row, and the editable window's at the top of the right column.
asset_tab=($((ox + 530)) $((oy + 415)))
editable_tab=($((ox + 830)) $((oy + 47)))
bottom=$((oy + mh))

# 10 units past the bottom edge and released: the window stays.
drag "${asset_tab[@]}" "${asset_tab[0]}" $((bottom + 10))
release
[ "$(count 'state : OutOut0')" -eq 0 ] || fail "10 units past the edge tore the window off"
[ -z "$(temporary_id)" ] || fail "10 units past the edge opened a temporary window"

# 16 units past it: torn off into a temporary window that follows the mouse.
drag "${asset_tab[@]}" "${asset_tab[0]}" $((bottom + 16))
sleep 0.5
[ "$(count 'state : OutOut0')" -eq 1 ] || fail "16 units past the edge did not tear the window off"
first=$(temporary_id)
[ -n "$first" ] || fail "no temporary window"
read -r x0 y0 w0 h0 m0 < <(geometry "$first")
[ "$m0" = IsViewable ] || fail "the temporary window is not shown ($m0)"
to $((asset_tab[0] + 120)) $((bottom + 46))
to $((asset_tab[0] + 200)) $((bottom + 76))
read -r x1 y1 _ _ _ < <(geometry "$first")
[ $((x1 - x0)) -ge 190 ] && [ $((x1 - x0)) -le 210 ] && [ $((y1 - y0)) -ge 50 ] && [ $((y1 - y0)) -le 70 ] ||
    fail "the temporary window did not follow the mouse: ($x0, $y0) to ($x1, $y1)"
# Dropped in empty space it stays, with the window in it.
release
read -r x2 y2 w2 h2 m2 < <(geometry "$first")
[ "$m2" = IsViewable ] || fail "the dropped temporary window is gone"

# Shortcuts work in the temporary window.
to $((x2 + w2 / 2)) $((y2 + h2 / 2))
click $((x2 + w2 / 2)) $((y2 + h2 / 2))
chord 2
grep -q "ScreenLayouts -> mode : 1," "$log" || fail "Ctrl+2 in the temporary window did not change the layout"
chord 1

# Its only window held by the title bar moves the whole temporary window; over the main window it docks there,
# under the mouse, and the temporary window is hidden.
drag $((x2 + 60)) $((y2 + 10)) $((x2 + 20)) $((y2 - 20))
[ "$(count 'state : OutOut0')" -eq 2 ] || fail "the only window of a temporary window did not take it along"
[ "$(temporary_id)" = "$first" ] || fail "a second temporary window opened"
to $((ox + 650)) $((oy + 500))
release
grep -q "placeWindow() -> window : .*Asset###window.asset, dock : [1-9]" "$log" || fail "the window was not docked"
read -r _ _ _ _ m3 < <(geometry "$first")
[ "$m3" = IsUnMapped ] || fail "the temporary window was not hidden after the drop ($m3)"

# The next tear-off reuses the same X window.
drag "${editable_tab[@]}" $((ox + mw + 40)) "${editable_tab[1]}"
release
[ "$(temporary_id)" = "$first" ] || fail "the next tear-off made another X window"
read -r x4 y4 w4 h4 m4 < <(geometry "$first")
[ "$m4" = IsViewable ] || fail "the reused temporary window is not shown ($m4)"

# Closing the temporary window closes its editor window; the Window menu brings it back into its dock place.
if [ "$wm" = openbox ]; then
    click $((x4 + w4 / 2)) $((y4 + h4 / 2))
    xdotool key --window "$first" alt+F4
else
    # Without a window manager nothing sends the close request: the X window is destroyed instead.
    xdotool windowclose "$first"
fi
sleep 1
grep -q "collectClosedTemporaryWindows() -> closed : .*Editable###window.editable" "$log" ||
    fail "closing the temporary window did not close its editor window"
kill -0 $pid 2>/dev/null || fail "the studio ended with its temporary window"
click $((ox + 365)) $((oy + 16))
click $((ox + 365)) $((oy + 109))
grep -q "renderMenuItems() -> open : .*Editable###window.editable, dock : [1-9]" "$log" ||
    fail "the Window menu did not bring the window back into its dock place"

# At most one temporary X window was made, and none is left open.
[ "$(xwininfo -root -tree | grep -c '"Velmora (Temporary Window)"')" -le 1 ] || fail "more than one temporary X window"

# The closed temporary window had the keyboard; without a window manager nothing gives it back.
xdotool windowfocus "$main" 2>/dev/null
sleep 0.3
chord q
wait_for_exit "$pid" 20
pid=""
[ "$status" -eq 0 ] || fail "velmora exited with $status"
echo "$wm: kept at 10 units, torn off at 16, followed, dropped, docked back, reused, closed, reopened"
