#!/usr/bin/env bash
# An asset dragged at once after its import, on slow frames, under openbox (1280x800): $1 is the studio, $2 a GLB
# model. The studio runs with every frame waiting 0.7 s before it takes its events (VELMORA_FRAME_DELAY_MS), so
# that a press and the moves after it reach it in one frame, as on a slow machine. The user signs in, imports the
# model and, as soon as its row shows in the asset window, presses on the row and moves off it at once (the press
# and two moves within a few milliseconds), then on into the perspective view over many frames, and lets go; then
# twice more from the row to other places. Each drag places an item (the hierarchy gains its row) and none moves
# the camera (a corner of the view shows the same); saved, the project holds three items of the model at three
# places. Ctrl+Q ends the program with status 0. Screenshots stay in the work folder when a check fails.
set -u
exe="$1"
model="$2"
source "$(dirname "$0")/studio-display.sh"
session_work
[ -f "$model" ] || { echo "no model $model"; exit 1; }
# Signed in at a first start, the studio restores the session at the next, which the slow frames make: typed at
# one key a frame, the sign-in would take them long.
start_studio "$exe"
[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 300
chord q
wait_for_exit "$pid" 60
[ "$status" -eq 0 ] || fail "the first start ended with status $status"
log="$work/log-slow"
VELMORA_FRAME_DELAY_MS=700 "$exe" >"$log" 2>&1 &
pid=$!
[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear again"
wait_for_line "frame delay : 700 ms" 30 "$log" || fail "the studio does not say its frame delay"
wait_for_line "ScreenLayouts -> mode : 0" 120 "$log" || fail "no editor after the restart"
read -r vx vy vw vh < <(grep -o "ScreenLayouts -> mode : 0, views : 0:([^)]*)" "$log" | tail -1 |
    sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
[ -n "${vh:-}" ] || fail "no rectangle of the perspective view"
cx=$((vx + vw / 2))
cy=$((800 - vy - vh / 2))
# The view's top-left corner, clear of where the items go: the grid there moves when the camera does.
corner="140x60+$((vx + 8))+$((800 - vy - vh + 40))"
hierarchy="230x360+10+120"
# The model's row, the first under its kind's header.
rx=727
ry=634
row="300x24+$((rx - 150))+$((ry - 12))"
xdotool mousemove "$cx" "$cy"
until_true "settled 1280x800+0+0" 60 || fail "the screen does not settle"
shot "$work/row-before.png" "$row"
shot "$work/corner-before.png" "$corner"

# A drag from the row to ($1, $2) as a hurried user makes it: the button goes down and the pointer leaves the row
# at once, then goes on in steps over many frames. Waits for the hierarchy to gain the placed item's row, and for
# the view's corner to show that the camera stayed.
drag_at_once() {
    until_true "settled $hierarchy" 30 || fail "the hierarchy does not settle before drag $3"
    cp "$work/settle-b.png" "$work/hierarchy-before-$3.png"
    xdotool mousemove "$rx" "$ry" sleep 0.3 mousedown 1 mousemove "$rx" $((ry - 60)) mousemove $((rx - 20)) $((ry - 120))
    local step
    for step in 1 2 3 4 5 6 7 8; do
        xdotool sleep 0.2 mousemove $((rx - 20 + ($1 - rx + 20) * step / 8)) $((ry - 120 + ($2 - ry + 120) * step / 8))
    done
    xdotool sleep 0.5 mouseup 1 sleep 0.3 mousemove 640 720
    until_true "settled $hierarchy && ! same '$work/hierarchy-before-$3.png' '$work/settle-b.png'" 30 ||
        fail "drag $3 placed nothing"
    until_true "settled $corner" 30 || fail "the view does not settle after drag $3"
    same "$work/settle-b.png" "$work/corner-before.png" || fail "drag $3 moved the camera"
}

chord i shift
choose_file "$model" "Import Assets"
# At once: as soon as the row is drawn, before the asset window has settled.
until_true "shot '$work/row.png' $row && ! same '$work/row-before.png' '$work/row.png'" 60 ||
    fail "the asset window does not show the imported model"
drag_at_once $((cx - 120)) $((cy + 55)) 1
drag_at_once $((cx + 110)) $((cy + 40)) 2
drag_at_once $((cx - 10)) $((cy - 70)) 3

save_as "$work/slow.vlproj"
items=$(jq '[.. | objects | select(.type? == "ModelItem")] | length' "$work/slow.vlproj")
[ "$items" = 3 ] || fail "three drags placed $items items"
places=$(jq -r '.. | objects | select(.type? == "ModelItem") | .transform[12:15] | map(. * 100 | round) | @tsv' \
    "$work/slow.vlproj" | sort -u | wc -l)
[ "$places" = 3 ] || fail "the three items stand at $places places"
# The keyboard comes back to the studio after the dialog in the window manager's own time.
main=$(wait_for_window "Velmora - slow.vlproj" 30)
[ -n "$main" ] || fail "no studio window titled with the saved project"
until_true 'xdotool windowactivate "$main" 2>/dev/null; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ]' 10 ||
    fail "the studio does not get the keyboard back after the dialog"
xdotool mousemove 640 300
quit_discarding
echo "places-an-asset-on-slow-frames: three hurried drags on frames of 0.7 s each placed the model"
[ -z "${KEEP_WORK:-}" ] || failed=1
