#!/usr/bin/env bash
# A user's street view, under openbox (1280x800): signs in, imports a capture of two cameras at one moment (east,
# a red image; north, a blue one; written with h5py) through the asset import's file dialog, drops it in the
# middle of the top view, finds its arrows by what the drop changed, hovers the east camera's arrow in the middle
# of its shaft (its image shows beside it), lets the editor idle, clicks it once (the Street Viewer shows the red
# image), does the same on the north camera's arrow (the viewer moves to the blue image) and presses RIGHT (the
# viewer turns back to the red one). Screenshots stay in the work folder when a check fails. Every wait polls the
# log or the screen.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
session_work
/usr/bin/python3 -c 'import h5py, numpy' 2>/dev/null || { echo "python3-h5py is not installed"; exit 77; }
/usr/bin/python3 - "$work/walk.sv" <<'PY' || { echo "the capture could not be written"; exit 1; }
import sys, h5py, numpy as np
with h5py.File(sys.argv[1], 'w') as f:
    for name, value in [('image_width', 480), ('image_height', 270), ('num_timestamps', 1), ('num_imgs', 2),
                        ('version', 1)]:
        f.attrs[name] = np.int32(value)
    f.attrs['compression'] = 'none'
    for camera, direction, colour in [('east', (1.0, 0.0, 0.0), (200, 40, 40)), ('north', (0.0, 1.0, 0.0), (40, 40, 200))]:
        f.attrs['intrinsic/' + camera] = np.array([300.0, 300.0, 240.0, 135.0])
        group = f.create_group('t0/' + camera)
        group['position'] = np.array([0.0, 0.0, 1.6])
        group['direction'] = np.array(direction)
        group['image'] = np.tile(np.array(colour + (255,), np.uint8), (270, 480, 1))
PY
start_studio "$exe"

# The share (0 to 1) of the region's pixels within 10 % of the colour.
share() {
    shot "$work/share.png" "$1"
    convert "$work/share.png" -fuzz 10% -fill black +opaque "$2" -fill white -opaque "$2" -format "%[fx:mean]" info:
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"

# The top view alone (north up, east to the right), where the drop point is the arrows' common tail.
chord 2
wait_for_line "ScreenLayouts -> mode : 1," 30 "$log" || fail "Ctrl+2 did not give the top view"
read -r vx vy vw vh < <(grep -o "ScreenLayouts -> mode : 1, views :.*" "$log" | tail -1 | grep -o " 1:([^)]*)" |
    sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
[ -n "${vh:-}" ] || fail "no rectangle of the top view"
cx=$((vx + vw / 2))
cy=$((800 - vy - vh / 2))
view="$((vw - 8))x$((vh - 8))+$((vx + 4))+$((800 - vy - vh + 4))"

# Asset > import: the capture through the file dialog's location field.
xdotool mousemove "$cx" "$cy"
row="300x24+557+622"
shot "$work/row-before.png" "$row"
xdotool keydown ctrl keydown shift sleep 0.1 keydown i sleep 0.2 keyup i sleep 0.1 keyup shift keyup ctrl
dialog=$(wait_for_window "Import Assets" 30)
[ -n "$dialog" ] || fail "no \"Import Assets\" dialog"
xdotool windowactivate --sync "$dialog" 2>/dev/null
xdotool key ctrl+l
xdotool type --delay 90 "$work/walk.sv"
xdotool key Return
gone='[ -z "$(xdotool search --name "^Import Assets$" 2>/dev/null)" ]'
until_true "$gone" 3 || { xdotool key Return; until_true "$gone" 30; } || fail "the file dialog stays open"

# The asset window lists the capture under its type; its row is dragged into the middle of the top view.
until_true "settled 370x160+645+600 && settled $row && ! same '$work/row-before.png' '$work/settle-b.png'" 60 ||
    fail "the asset window does not show the capture"
xdotool mousemove $((vx + 20)) $((800 - vy - 20))
until_true "settled $view" 30 || fail "the view does not settle"
shot "$work/before.png" "$view"
drag_asset 707 634 "$cx" "$cy"
wait_for_line "StreetViewNodeMaker::load() -> shots : 2" 30 "$log" || fail "the capture was not placed and loaded"
xdotool mousemove $((vx + 20)) $((800 - vy - 20))
# A slow build draws the arrows some frames after the load: the view settles on a picture the drop changed.
until_true "settled $view && ! same '$work/before.png' '$work/settle-b.png'" 30 ||
    fail "the view does not settle on the arrows"
cp "$work/settle-b.png" "$work/arrows.png"

# The arrows are what the drop changed near the drop point (the view's middle, where both start; the view's layer
# line changes too, far off): a unit spans at most 5 % of the view's width, the tip of each arrow is its changed
# pixel farthest from there, 1.4 units out, and the middle of its shaft lies on its centre line 0.65 units out,
# well short of the head (which begins 0.9 out).
read -r ox oy < <(echo "$((cx - vx - 4)) $((cy - (800 - vy - vh + 4)))")
convert "$work/before.png" "$work/arrows.png" -compose difference -composite -colorspace gray -threshold 6% txt:- |
    awk -F'[,: ]+' -v ox="$ox" -v oy="$oy" -v reach="$((vw * 8 / 100))" '/#FFFFFF|white/ {
        dx = $1 - ox; dy = $2 - oy; r = sqrt(dx * dx + dy * dy)
        if (r > reach) next
        if (r > best) { best = r; bx = dx; by = dy }
        n++; x[n] = dx; y[n] = dy
    }
    END {
        if (best == 0) exit 1
        # The other tip: the farthest pixel well away from the first one s direction.
        for (i = 1; i <= n; i++) {
            r = sqrt(x[i] * x[i] + y[i] * y[i])
            if (r > other && (x[i] * bx + y[i] * by) < 0.7 * r * best) { other = r; cx2 = x[i]; cy2 = y[i] }
        }
        for (k = 0; k < 2; k++) {
            tx = k ? cx2 : bx; ty = k ? cy2 : by; r = sqrt(tx * tx + ty * ty)
            if (r == 0) continue
            ux = tx / r; uy = ty / r
            printf "%d %d\n", ox + ux * r * 0.65 / 1.4, oy + uy * r * 0.65 / 1.4
        }
    }' >"$work/targets" || fail "the drop drew no arrows"

# Hovered in the middle of its shaft, the east camera's arrow shows its red image beside it.
red="rgb(200,40,40)"
blue="rgb(40,40,200)"
east=""
while read -r tx ty; do
    xdotool mousemove $((vx + 4 + tx)) $((800 - vy - vh + 4 + ty))
    if until_true "above \$(share $view '$red') 0.004" 10; then
        east="$tx $ty"
        break
    fi
done <"$work/targets"
[ -n "$east" ] || fail "hovering the arrows in their middle shows no image"
read -r nx ny < <(grep -v -x "$east" "$work/targets" | head -1)
[ -n "${ny:-}" ] || fail "no second arrow"
shot "$work/hovered.png" "1280x800+0+0"

# One click held 0.15 s, after the pointer has rested on the arrow while the editor idles (its frames slow down),
# selects the shot: the Street Viewer opens with the red image (it takes far more of the screen than the preview
# did).
sleep 2
xdotool mousedown 1 sleep 0.15 mouseup 1
until_true "above \$(share 1280x800+0+0 '$red') 0.08" 30 || fail "one click does not show the shot in the street viewer"
shot "$work/viewer.png" "1280x800+0+0"

# The same on the north camera's arrow: its blue image beside it when hovered in its middle, then one click after
# an idle pause moves the viewer to that shot.
xdotool mousemove $((vx + 4 + nx)) $((800 - vy - vh + 4 + ny))
until_true "above \$(share $view '$blue') 0.004" 30 || fail "hovering the other arrow in its middle shows no image"
sleep 2
xdotool mousedown 1 sleep 0.15 mouseup 1
until_true "above \$(share 1280x800+0+0 '$blue') 0.08" 30 || fail "one click does not move the viewer to the other shot"
shot "$work/moved.png" "1280x800+0+0"

# RIGHT turns from north to the other camera of the moment, east: the viewer's image turns red again.
xdotool mousemove $((vx + 20)) $((800 - vy - 20))
xdotool keydown Right sleep 0.2 keyup Right
until_true "above \$(share 1280x800+0+0 '$red') 0.08" 30 || fail "RIGHT does not turn the viewer to the other camera"
echo "a street view hovered, selected and turned"
[ -z "${KEEP_WORK:-}" ] || failed=1
