#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in, imports an HDF5 point grid (a coloured surface
# of 300,000 points in 48 sections, written here with h5py) through Asset > Import, drags it onto the perspective
# view and presses F: the view shows the surface. Then the same with a Potree 2.0 set (a directory written here,
# picked by its metadata.json): the view shows it, and once its finer nodes are in, a redraw forced by the pointer
# changes nothing. Every wait polls the log or the screen.
set -u
exe="$1"
writers="$2"
source "$(dirname "$0")/studio-display.sh"
session_work
export VELMORA_LOG_LEVEL=1
start_display
start_openbox 30 || { echo "openbox did not start"; exit 1; }
log="$work/log"

/usr/bin/python3 -c "import h5py, numpy" 2>/dev/null || { echo "python3-h5py is not installed: skipped"; exit 0; }
# A surface over 60 x 60 m, heights within 2 m, coloured orange to blue by height.
/usr/bin/python3 - "$work/surface.txt" <<'EOF' || fail "the points could not be made"
import sys
import numpy as np
rng = np.random.default_rng(3)
n = 300000
x, z = rng.uniform(-30, 30, n), rng.uniform(-30, 30, n)
y = 2 * np.sin(x / 6) * np.cos(z / 7)
t = np.clip((y + 2) / 4, 0, 1)
rgb = np.stack([255 * t, 80 + 100 * (1 - t), 255 * (1 - t)], axis=1).astype(int)
np.savetxt(sys.argv[1], np.column_stack([x, y, z, rgb]), fmt="%.4f %.4f %.4f %d %d %d")
EOF
/usr/bin/python3 "$writers" grid "$work/surface.h5" --points-file "$work/surface.txt" --sections 8 1 6 \
    --version 1 0 0 --shuffle || fail "the grid could not be written"
# The set: a dome of 300,000 points, green by height, so that it tells itself from the grid.
/usr/bin/python3 - "$work/dome.txt" <<'EOF' || fail "the points could not be made"
import sys
import numpy as np
rng = np.random.default_rng(4)
n = 300000
x, z = rng.uniform(-30, 30, n), rng.uniform(-30, 30, n)
y = 3 - (x * x + z * z) / 600
t = np.clip(y / 3, 0, 1)
rgb = np.stack([np.full(n, 40), 120 + 135 * t, np.full(n, 40)], axis=1).astype(int)
np.savetxt(sys.argv[1], np.column_stack([x, y, z, rgb]), fmt="%.4f %.4f %.4f %d %d %d")
EOF
/usr/bin/python3 "$writers" potree "$work/scan" --points-file "$work/dome.txt" --depth 6 --capacity 8000 --step 3 ||
    fail "the Potree set could not be written"

"$exe" >"$log" 2>&1 &
pid=$!
view="760x430+260+90"
# The share of the grid's colours (orange to blue) and of the set's (green) in a picture.
coloured() { convert "$1" -fx "(abs(r-b) > 0.3) ? 1 : 0" -format "%[fx:mean]" info:; }
green() { convert "$1" -fx "(g > r + 0.2 && g > b + 0.2) ? 1 : 0" -format "%[fx:mean]" info:; }

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 30 || fail "the screen does not settle"

# Imports $1 through Asset > Import (Ctrl+Shift+I), drags the asset's tile at ($2, $3) of the asset window onto
# the perspective view and frames it with F, until the view stands still with more than a tenth of it in the
# colours the share $5 measures; that picture goes to $4. The one drag places it: the hierarchy gains the item's
# row.
hierarchy="230x360+10+120"
show_asset() {
    shot "$work/hierarchy-before.png" "$hierarchy"
    import_and_place "$1" "$2" "$3"
    until_true "settled $hierarchy && ! same '$work/hierarchy-before.png' '$work/settle-b.png'" 30 ||
        fail "the asset was not placed"
    xdotool mousemove 640 300 sleep 0.3 keydown f sleep 0.2 keyup f
    shown() {
        settled "$view" && cp "$work/settle-b.png" "$1" && awk -v c="$($2 "$1")" 'BEGIN { exit !(c > 0.1) }'
    }
    until_true "shown '$4' $5" 60 || fail "the view shows little of $1 after F ($($5 "$4"))"
}

show_asset "$work/surface.h5" 714 634 "$work/grid.png" coloured
awk -v c="$(green "$work/grid.png")" 'BEGIN { exit !(c < 0.01) }' || fail "green before the set was placed"
grep -q "PointCloudImplGrid.*FATAL\|F/PointCloudImplGrid" "$log" && fail "the grid reported a failure"

# The set's tile is the second, named after its folder.
show_asset "$work/scan/metadata.json" 902 634 "$work/potree.png" green
# The set is drawn from its finer nodes once they are in: a redraw forced by the pointer changes nothing.
for step in $(seq 1 15); do
    xdotool mousemove $((600 + step)) 300 sleep 0.05
done
until_true "settled $view" 30 || fail "the view does not settle after the pointer"
shot "$work/redrawn.png" "$view"
same "$work/potree.png" "$work/redrawn.png" ||
    fail "the view had kept an older picture ($(differing "$work/potree.png" "$work/redrawn.png") pixels)"
grep -q "F/.*NodeLoad\|F/.*Metadata\|F/.*FileHandleStream" "$log" && fail "the Potree set reported a failure"

# Quit without saving.
quit_discarding
echo "an HDF5 grid and a Potree set showed in the view"
