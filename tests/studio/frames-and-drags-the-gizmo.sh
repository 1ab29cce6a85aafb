#!/usr/bin/env bash
# F and the gizmo in one session, under openbox (1280x800), driven as a user: $1 is the studio, $2 a GLB model.
# The user signs in, imports the model (Ctrl+Shift+I), drags it from the asset window into the perspective view
# away from the centre, which places and selects it, presses F, saves the project, switches the gizmo to rotate
# and back (E, W), zooms out with the wheel (about the gizmo, which F put in the view's centre), then twice drags the gizmo's
# red (X) arrow, found on the screen, further along itself, saving after each drag. Each drag must move the model
# along X only (the saved transforms, read with jq) and leave the camera where F put it (a corner of the view,
# clear of the model, shows the same). Screenshots stay in the work folder when a check fails.
set -u
exe="$1"
model="$2"
source "$(dirname "$0")/studio-display.sh"
session_work
export VELMORA_LOG_LEVEL=1
log="$work/log"

fail() {
    failed=1
    echo "FAILED: $1"
    import -window root "$work/failed.png" 2>/dev/null && echo "screenshot: $work/failed.png"
    grep -E "W/|E/|F/" "$log" | tail -10
    exit 1
}
[ -f "$model" ] || { echo "no model $model"; exit 1; }

start_display
start_openbox 30 || fail "openbox did not start"
"$exe" >"$log" 2>&1 &
pid=$!
[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
# The perspective view, from the rectangle the log gives (from the window's bottom edge).
read -r vx vy vw vh < <(grep -o "ScreenLayouts -> mode : 0, views : 0:([^)]*)" "$log" | tail -1 |
    sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
[ -n "${vh:-}" ] || fail "no rectangle of the perspective view"
cx=$((vx + vw / 2))
cy=$((800 - vy - vh / 2))
view="$((vw - 8))x$((vh - 40))+$((vx + 4))+$((800 - vy - vh + 36))"
assets="370x160+645+598"
inspector="240x60+1033+88"
xdotool mousemove "$cx" "$cy"
until_true "settled $view" 30 || fail "the view does not settle"
shot "$work/assets-before.png" "$assets"
shot "$work/inspector-before.png" "$inspector"

# The import: the chooser opens (the chord made again if a slow frame lost it) and takes the path.
for attempt in 1 2 3; do
    chord i shift
    [ -n "$(wait_for_window "Import Assets" 20)" ] && break
done
choose_file "$model" "Import Assets"
until_true "shot \"$work/assets.png\" $assets && ! same \"$work/assets.png\" \"$work/assets-before.png\" && settled $assets" 60 ||
    fail "the model does not show in the asset window"

# The asset's row (the first under its kind's header) dragged into the view, left of and below the centre.
drag_asset 727 634 $((cx - 120)) $((cy + 55))
until_true "shot \"$work/inspector.png\" $inspector && ! same \"$work/inspector.png\" \"$work/inspector-before.png\"" 30 ||
    fail "the dropped model is not selected"

# F frames the selection; the gizmo then sits in the middle of the view.
xdotool mousemove "$cx" "$cy"
until_true "settled $view" 30 || fail "the view does not settle after the drop"
shot "$work/placed.png" "$view"
xdotool keydown f sleep 0.2 keyup f
# The pointer stays in the view, clear of the gizmo, whose handle under it would light up.
xdotool sleep 0.3 mousemove "$cx" $((cy - vh / 3))
until_true "shot \"$work/framed.png\" $view && ! same \"$work/framed.png\" \"$work/placed.png\" && settled $view" 30 ||
    fail "F did not move the view"
save_as "$work/framed.vlproj"
cp "$work/framed.vlproj" "$work/before.vlproj"
until_true "settled $view" 30 || fail "the view does not settle after saving"

# Drags the X arrow once and saves: its tip is the strong red pixel farthest from the gizmo's centre (the centre of
# the view, or ($2, $3)), within 150 pixels of it (the texture and the grid's own red axis are paler); the press is
# on the arrow's head, and the pointer goes one arrow's length further along it, in steps. The camera must not move
# (a corner of the view, clear of the model, shows the same) and Ctrl+S writes the project, copied to $1.
drag_x_arrow() {
    local gx="$2" gy="$3"
    import -window root "$work/$1-screen.png"
    read -r tx ty < <(convert "$work/$1-screen.png" -crop 300x300+$((gx - 150))+$((gy - 150)) +repage txt:- |
        awk -F'[,: ()]+' -v x0=$((gx - 150)) -v y0=$((gy - 150)) -v cx="$gx" -v cy="$gy" '
            NR > 1 && $3 > 150 && $4 < 60 && $5 < 60 {
                d = ($1 + x0 - cx) ^ 2 + ($2 + y0 - cy) ^ 2
                if (d > best) { best = d; bx = $1 + x0; by = $2 + y0 }
            }
            END { if (best > 400) print bx, by }')
    [ -n "${ty:-}" ] || fail "no red gizmo arrow near ($gx, $gy) for $1"
    local px=$((gx + (tx - gx) * 9 / 10)) py=$((gy + (ty - gy) * 9 / 10)) step
    shot "$work/$1-corner-before.png" "$corner"
    xdotool mousemove "$px" "$py" sleep 0.3 mousedown 1 sleep 0.3
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((px + step * (tx - gx) / 8)) $((py + step * (ty - gy) / 8)) sleep 0.1
    done
    xdotool sleep 0.3 mouseup 1 sleep 0.3
    xdotool mousemove "$cx" $((cy - vh / 3))
    until_true "settled $view" 30 || fail "the view does not settle after $1"
    shot "$work/$1-corner-after.png" "$corner"
    same "$work/$1-corner-before.png" "$work/$1-corner-after.png" || fail "$1 on the gizmo moved the camera"
    local saves
    saves=$(grep -c "Saver::Save() -> $work/framed.vlproj" "$log")
    chord s
    until_true '[ "$(grep -c "Saver::Save() -> $work/framed.vlproj" "$log")" -gt "$saves" ]' 30 ||
        fail "Ctrl+S did not save the project after $1"
    cp "$work/framed.vlproj" "$work/$1.vlproj"
    # Where the gizmo went: one arrow's length along the arrow.
    gizmo_x=$((gx + tx - gx))
    gizmo_y=$((gy + ty - gy))
}
translation() { jq -r '[.. | objects | select(.type? == "ModelItem") | .transform[12:15][]] | @tsv' "$1"; }
# The model moved along X only between the files $1 and $2.
moved_along_x() {
    read -r x0 y0 z0 < <(translation "$1")
    read -r x1 y1 z1 < <(translation "$2")
    [ -n "${z0:-}" ] && [ -n "${z1:-}" ] || fail "no model item in the saved project"
    local moved
    moved=$(awk -v a="$x0" -v b="$x1" -v c="$y0" -v d="$y1" -v e="$z0" -v f="$z1" 'BEGIN {
        dx = b - a; dy = d - c; dz = f - e
        print (dx > 0.05 || dx < -0.05) && dy * dy < 1e-12 && dz * dz < 1e-12 }')
    [ "$moved" = 1 ] || fail "$3: the X handle did not move the model along X: ($x0, $y0, $z0) became ($x1, $y1, $z1)"
}
corner="140x60+$((vx + 8))+$((800 - vy - vh + 40))"
# The user looks at the rotate handles (E) and goes back to moving (W), then takes the camera back from where F
# put it with the wheel (about the model, which stays in the view's centre): the handles keep their size on the
# screen, so they grow in the world, beyond where they were when the mode changed.
# A key sent before the window manager hands the keyboard back after the dialog is lost.
main=$(wait_for_window "Velmora - framed.vlproj" 10)
[ -n "$main" ] || fail "no studio window titled with the saved project"
until_true 'xdotool windowactivate "$main" 2>/dev/null; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ]' 10 ||
    fail "the studio does not get the keyboard back after the dialog"
shot "$work/saved.png" "$view"
xdotool key e
until_true "shot \"$work/rotate.png\" $view && ! same \"$work/rotate.png\" \"$work/saved.png\" && settled $view" 30 ||
    fail "E did not show the rotate handles"
xdotool key w
until_true "shot \"$work/translate.png\" $view && ! same \"$work/translate.png\" \"$work/rotate.png\" && settled $view" 30 ||
    fail "W did not bring the move handles back"
xdotool mousemove "$cx" "$cy" sleep 0.3 click --repeat 6 --delay 60 5 mousemove "$cx" $((cy - vh / 3))
until_true "shot \"$work/zoomed.png\" $view && ! same \"$work/zoomed.png\" \"$work/translate.png\" && settled $view" 30 ||
    fail "the wheel did not move the camera back"
# The second drag starts where the first left the gizmo: a press there must find the handle, not a box of the
# handles kept from before the model moved.
drag_x_arrow drag1 "$cx" "$cy"
moved_along_x "$work/before.vlproj" "$work/drag1.vlproj" "the first drag"
first_x="$x1"
drag_x_arrow drag2 "$gizmo_x" "$gizmo_y"
moved_along_x "$work/drag1.vlproj" "$work/drag2.vlproj" "the second drag"
echo "F framed the model and its X handle moved it from x $first_x to $x1 in two drags, the camera still"
[ -z "${KEEP_WORK:-}" ] || failed=1
