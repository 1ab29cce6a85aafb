#!/usr/bin/env bash
# What point clouds cost in memory, on the real program under its own Xvfb and openbox (llvmpipe, whose buffers
# live in the program's memory): three binary clouds of 2,000,000 points each (two PCDs and a PLY, written here)
# imported through Asset > Import, each dragged onto the perspective view, then framed; once every conversion is
# done and the view has settled, the peak resident size (VmHWM) beyond that of the empty editor, per point; then
# the same in the 4-view layout (Ctrl+5), where each cloud is drawn in four views, beyond the empty editor that has
# shown its four views (whose own buffers cost what the clouds do not). Target: under 40 bytes a point.
# Usage: bench/cloud-memory.sh [build folder]   (build/ by default)
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
exe="$build/src/studio/velmora"
export VELMORA_AR_SERVER="${VELMORA_AR_SERVER:-$build/src/ar-server/velmora-ar-server}"
export VELMORA_TILE_SERVER="${VELMORA_TILE_SERVER:-$build/src/tile-server/velmora-tile-server}"
source "$root/tests/studio/studio-display.sh"
session_work
points=2000000
names=(cloud-a.pcd cloud-b.ply cloud-c.pcd)

# Surfaces of 60 x 60 m, coloured by height.
/usr/bin/python3 "$root/bench/surface-clouds.py" "$work" "$points" "${names[@]}" || { echo "the clouds could not be written"; exit 1; }

hwm() { awk '/VmHWM/ { print $2 }' "/proc/$pid/status"; }
start_studio "$exe"
[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 60 || fail "the screen does not settle"
empty=$(hwm)
chord 5
wait_for_line "ScreenLayouts -> mode : 6," 30 "$log" || fail "Ctrl+5 did not give the four views"
until_true "settled 1280x800+0+0" 60 || fail "the four views do not settle"
empty_four=$(hwm)
chord 1
wait_for_line "ScreenLayouts -> mode : 0," 30 "$log" || fail "Ctrl+1 did not give the perspective view"
until_true "settled 1280x800+0+0" 60 || fail "the screen does not settle"

# The asset window lists the clouds two to a row; each is dragged up onto the perspective view.
tiles=("700 634" "880 634" "700 659")
for i in 0 1 2; do
    chord i shift
    choose_file "$work/${names[$i]}" "Import Assets"
    until_true "settled 380x80+640+595" 30 || fail "the asset window does not settle"
    read -r tx ty <<<"${tiles[$i]}"
    stem="${names[$i]%.*}"
    # The clouds already placed make every frame slow: the drag goes at their pace, and again when the studio
    # took it for a stale press.
    for attempt in 1 2 3; do
        xdotool mousemove "$tx" "$ty" sleep 1 mousedown 1 sleep 1
        for step in 1 2 3 4 5 6 7 8 9 10; do
            xdotool mousemove $((tx - step * 7)) $((ty - step * 33)) sleep 0.5
        done
        xdotool sleep 2 mouseup 1
        wait_for_line "\[Streaming\]\[$stem\] The preparation is complete" 30 "$log" && break
    done
    wait_for_line "\[Streaming\]\[$stem\] The data has been processed, reaching 100.00%" 120 "$log" ||
        fail "the conversion of ${names[$i]} did not finish"
done
xdotool mousemove 640 300 sleep 0.3 keydown f sleep 0.2 keyup f
views="760x430+260+90"
until_true "settled $views" 60 || fail "the view does not settle"
one=$(hwm)
# Coloured points' share of the views.
coloured() {
    shot "$work/clouds.png" "$views" &&
        convert "$work/clouds.png" -fx "(abs(r-b) > 0.3) ? 1 : 0" -format "%[fx:mean]" info:
}
one_coloured=$(coloured)
chord 5
wait_for_line "ScreenLayouts -> mode : 6," 30 "$log" || fail "Ctrl+5 did not give the four views"
xdotool mousemove 450 200 sleep 0.3 keydown f sleep 0.2 keyup f
until_true "settled $views" 60 || fail "the four views do not settle"
four=$(hwm)
four_coloured=$(coloured)

per_point() {
    awk -v a="$1" -v e="$2" -v n="$((3 * points))" \
        'BEGIN { printf "%.0f MiB beyond the empty editor, %.1f bytes a point", (a - e) / 1024, (a - e) * 1024 / n }'
}
echo "empty editor peak resident size (VmHWM): $((empty / 1024)) MiB, having shown four views" \
    "$((empty_four / 1024)) MiB"
echo "three clouds of $points points, one view: $((one / 1024)) MiB, $(per_point "$one" "$empty")" \
    "($one_coloured of the view coloured)"
echo "three clouds of $points points, four views: $((four / 1024)) MiB, $(per_point "$four" "$empty_four")" \
    "($four_coloured of the views coloured)"
# A drag made again after a slow frame may have placed a cloud twice: the saved project tells (from the single
# view, whose frames are quicker).
chord 1
wait_for_line "ScreenLayouts -> mode : 0," 30 "$log" || fail "Ctrl+1 did not give the perspective view"
save_as "$work/clouds.vlproj"
items=$(jq '[.. | objects | select(.type? == "PointCloudItem")] | length' "$work/clouds.vlproj")
[ "$items" = 3 ] || fail "the readings do not count: the project holds $items point clouds, not 3"
echo "the project holds the three clouds"
# The session's end takes the studio down with its work folder (and the clouds' chunk files in it).
