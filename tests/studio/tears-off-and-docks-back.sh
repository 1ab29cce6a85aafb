#!/usr/bin/env bash
# Drives the editor windows' tear-off as a user on an X server of its own: $1 is the studio, $2 "openbox" to run
# under that window manager or "none" for none. The main window is made 1000 by 640 at the top left of the 1280 by 800 screen, so
# that windows can be dragged past its edges. Positions are read with xwininfo, the migration states from the log.
set -u
exe="$1"
wm="${2:-none}"
source "$(dirname "$0")/studio-display.sh"
session_work
# The layout lines the script waits for are DEBUG lines.
export VELMORA_LOG_LEVEL=1
log="$work/log"

fail() {
    echo "FAILED ($wm): $1"
    grep -E "WindowMigrator|W/|E/|X error" "$log" | tail -20
    import -window root "/tmp/velmora-tear-off-$wm.png" 2>/dev/null && echo "screenshot: /tmp/velmora-tear-off-$wm.png"
    exit 1
}
count() { grep -c "$1" "$log"; }
# The migrator's state changes and its returns to rest: each step below waits for the studio to have seen the one
# before (a loaded machine draws frames slowly), with the time limit of $limit seconds.
changes() { count 'migrate() -> state : '; }
rests() { count 'migrate() -> state : None'; }
limit=30
# xdotool events need a little time between them for the UI to see each in its own frame.
press() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool mousedown 1; sleep 0.3; }
click() { press "$1" "$2"; xdotool mouseup 1; sleep 0.3; }
chord() { xdotool keydown ctrl; sleep 0.1; xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; sleep 0.1; xdotool keyup ctrl; }
# Drags from a point to another in steps, the button held at the end. The drag has begun once the migrator leaves
# rest: the studio sees the press where it happened, even when the move after it comes in the same slow frame.
drag() {
    local before i
    before=$(changes)
    press "$1" "$2"
    xdotool mousemove $(($1 + ($3 - $1) / 4)) $(($2 + ($4 - $2) / 4))
    until_true "[ \"\$(changes)\" -gt $before ]" $limit || fail "the drag from ($1, $2) did not begin"
    for i in 2 3 4; do
        xdotool mousemove $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4))
        sleep 0.25
    done
}
# Releases the button that holds a drag and waits for the migrator to come to rest.
drop() {
    local before
    before=$(rests)
    xdotool mouseup 1
    until_true "[ \"\$(rests)\" -gt $before ]" $limit || fail "the drag did not end at the release"
}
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
wait_for_line "ScreenLayouts -> mode : -1" 60 "$log" || fail "the landing did not show"
if [ "$wm" = openbox ]; then
    # The window opens maximized: a double click on its title bar restores it.
    xdotool mousemove 640 8; sleep 0.3; xdotool click --repeat 2 --delay 80 1; sleep 1
fi
xdotool windowsize "$main" 1000 640
xdotool windowmove "$main" 0 0
until_true '[ "$(geometry "$main" | cut -d" " -f3-4)" = "1000 640" ]' $limit || fail "the main window is $(geometry "$main")"
# A window manager moves it in its own time: its place is read once it stands still.
until_true 'place=$(geometry "$main"); sleep 0.3; [ "$place" = "$(geometry "$main")" ]' $limit
read -r ox oy mw mh _ < <(geometry "$main")

# Signing in: the form sits in the middle of the window.
sign_in $((ox + 475)) $((oy + 290)) $((ox + 475)) $((oy + 358)) "$log" || fail "no editor after signing in"

# The asset window's tab in the bottom row, and the editable window's at the top of the right column.
asset_tab=($((ox + 530)) $((oy + 415)))
editable_tab=($((ox + 830)) $((oy + 47)))
bottom=$((oy + mh))

# 10 units past the bottom edge and released: the window stays.
drag "${asset_tab[@]}" "${asset_tab[0]}" $((bottom + 10))
drop
[ "$(count 'state : OutOut0')" -eq 0 ] || fail "10 units past the edge tore the window off"
[ -z "$(temporary_id)" ] || fail "10 units past the edge opened a temporary window"

# 16 units past it: torn off into a temporary window that follows the mouse.
drag "${asset_tab[@]}" "${asset_tab[0]}" $((bottom + 16))
until_true '[ "$(count "state : OutOut0")" -eq 1 ]' $limit || fail "16 units past the edge did not tear the window off"
until_true '[ -n "$(temporary_id)" ]' $limit || fail "no temporary window"
first=$(temporary_id)
until_true '[ "$(geometry "$first" | cut -d" " -f5)" = IsViewable ]' $limit ||
    fail "the temporary window is not shown ($(geometry "$first"))"
read -r x0 y0 w0 h0 _ < <(geometry "$first")
# It follows the mouse: moved by (200, 60) within a few units.
followed() {
    read -r x1 y1 _ _ _ < <(geometry "$first")
    [ $((x1 - x0)) -ge 190 ] && [ $((x1 - x0)) -le 210 ] && [ $((y1 - y0)) -ge 50 ] && [ $((y1 - y0)) -le 70 ]
}
xdotool mousemove $((asset_tab[0] + 120)) $((bottom + 46)) sleep 0.25 mousemove $((asset_tab[0] + 200)) $((bottom + 76))
until_true followed $limit || fail "the temporary window did not follow the mouse: ($x0, $y0) to ($x1, $y1)"
# Dropped in empty space it stays, with the window in it.
drop
read -r x2 y2 w2 h2 m2 < <(geometry "$first")
[ "$m2" = IsViewable ] || fail "the dropped temporary window is gone"

# Shortcuts work in the temporary window.
click $((x2 + w2 / 2)) $((y2 + h2 / 2))
chord 2
wait_for_line "ScreenLayouts -> mode : 1," $limit "$log" || fail "Ctrl+2 in the temporary window did not change the layout"
layouts=$(count "ScreenLayouts -> mode : 0,")
chord 1
until_true '[ "$(count "ScreenLayouts -> mode : 0,")" -gt $layouts ]' $limit || fail "Ctrl+1 did not bring the first layout back"

# Its only window held by the title bar moves the whole temporary window; over the main window it docks there,
# under the mouse, and the temporary window is hidden.
drag $((x2 + 60)) $((y2 + 10)) $((x2 + 20)) $((y2 - 20))
until_true '[ "$(count "state : OutOut0")" -eq 2 ]' $limit || fail "the only window of a temporary window did not take it along"
[ "$(temporary_id)" = "$first" ] || fail "a second temporary window opened"
# The temporary window's own move has left the migrator at rest already: the dock is what shows the drop.
xdotool mousemove $((ox + 650)) $((oy + 500)) sleep 0.4 mouseup 1
wait_for_line "placeWindow() -> window : .*Asset###window.asset, dock : [1-9]" $limit "$log" || fail "the window was not docked"
until_true '[ "$(geometry "$first" | cut -d" " -f5)" = IsUnMapped ]' $limit ||
    fail "the temporary window was not hidden after the drop ($(geometry "$first"))"

# The next tear-off reuses the same X window.
drag "${editable_tab[@]}" $((ox + mw + 40)) "${editable_tab[1]}"
until_true '[ "$(count "state : OutOut0")" -eq 3 ]' $limit || fail "the editable window was not torn off"
drop
[ "$(temporary_id)" = "$first" ] || fail "the next tear-off made another X window"
until_true '[ "$(geometry "$first" | cut -d" " -f5)" = IsViewable ]' $limit ||
    fail "the reused temporary window is not shown ($(geometry "$first"))"
read -r x4 y4 w4 h4 _ < <(geometry "$first")

# Closing the temporary window closes its editor window; the Window menu brings it back into its dock place.
if [ "$wm" = openbox ]; then
    click $((x4 + w4 / 2)) $((y4 + h4 / 2))
    xdotool key --window "$first" alt+F4
else
    # Without a window manager nothing sends the close request: the X window is destroyed instead.
    xdotool windowclose "$first"
fi
wait_for_line "collectClosedTemporaryWindows() -> closed : .*Editable###window.editable" $limit "$log" ||
    fail "closing the temporary window did not close its editor window"
kill -0 $pid 2>/dev/null || fail "the studio ended with its temporary window"
# The Window menu, then its editable window's entry; the menu is opened again if a slow frame lost the click.
for attempt in 1 2 3; do
    click $((ox + 365)) $((oy + 16))
    click $((ox + 365)) $((oy + 109))
    wait_for_line "renderMenuItems() -> open : .*Editable###window.editable, dock : [1-9]" $((15 * attempt)) "$log" && break
    [ "$attempt" -lt 3 ] || fail "the Window menu did not bring the window back into its dock place"
    xdotool key Escape
done

# At most one temporary X window was made, and none is left open.
[ "$(xwininfo -root -tree | grep -c '"Velmora (Temporary Window)"')" -le 1 ] || fail "more than one temporary X window"

# The closed temporary window had the keyboard; without a window manager nothing gives it back.
xdotool windowfocus "$main" 2>/dev/null
until_true '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$((main))" ]' 5
chord q
wait_for_exit "$pid" $limit
pid=""
[ "$status" -eq 0 ] || fail "velmora exited with $status"
echo "$wm: kept at 10 units, torn off at 16, followed, dropped, docked back, reused, closed, reopened"
