#!/usr/bin/env bash
# What File > New gives back, on the real program under its own Xvfb and openbox (llvmpipe, whose buffers live in
# the program's memory): three binary clouds (two PCDs and a PLY of $2 points each, 2,000,000 unless told,
# written here) imported through Asset > Import, each dragged onto the perspective view and framed, the project
# saved; then Ctrl+N. The resident size (VmRSS) of the empty editor, with the three clouds, and once the new project
# has settled after New, beside the empty editor's: the peer is the empty editor itself, and the target is to come
# back to within 10 % of it.
# Usage: bench/memory-after-new.sh [build folder] [points a cloud]
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
points="${2:-2000000}"
exe="$build/src/studio/velmora"
export VELMORA_AR_SERVER="${VELMORA_AR_SERVER:-$build/src/ar-server/velmora-ar-server}"
export VELMORA_TILE_SERVER="${VELMORA_TILE_SERVER:-$build/src/tile-server/velmora-tile-server}"
source "$root/tests/studio/studio-display.sh"
session_work
names=(cloud-a.pcd cloud-b.ply cloud-c.pcd)

# Surfaces of 60 x 60 m, coloured by height, as bench/cloud-memory.sh has them.
/usr/bin/python3 "$root/bench/surface-clouds.py" "$work" "$points" "${names[@]}" || { echo "the clouds could not be written"; exit 1; }

rss() { awk '/VmRSS/ { print $2 }' "/proc/$pid/status"; }
# The resident size once it has stopped falling: sampled every second until two samples a second apart differ by
# less than 1 MiB, for at most 30 s.
settled_rss() {
    local last now end=$((SECONDS + 30))
    last=$(rss)
    while [ "$SECONDS" -lt "$end" ]; do
        sleep 1
        now=$(rss)
        [ $((last - now)) -lt 1024 ] && [ $((now - last)) -lt 1024 ] && break
        last=$now
    done
    rss
}
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

start_studio "$exe"
[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 60 || fail "the screen does not settle"
sleep 5
empty=$(settled_rss)

# The asset window lists the clouds two to a row; each is dragged up onto the perspective view.
tiles=("700 634" "880 634" "700 659")
assets="380x80+640+595"
for i in 0 1 2; do
    shot "$work/assets-before.png" "$assets"
    chord i shift
    choose_file "$work/${names[$i]}" "Import Assets"
    # The new tile is drawn once the import is done: only then is it where the drag starts.
    until_true "settled $assets && ! same '$work/assets-before.png' '$work/settle-b.png'" 60 ||
        fail "the asset window does not show ${names[$i]}"
    read -r tx ty <<<"${tiles[$i]}"
    stem="${names[$i]%.*}"
    # The clouds already placed make every frame slow: the drag goes at their pace, and again only when no
    # stream of this cloud began. A slow frame may see the press only where the moves after it led: the first
    # moves stay on the tile, so that the drag takes this cloud, not the one above it.
    for attempt in 1 2 3; do
        xdotool mousemove "$tx" "$ty" sleep 1 mousedown 1 sleep 1
        for step in 1 2 3; do
            xdotool mousemove "$tx" $((ty - step * 2)) sleep 0.5
        done
        for step in 1 2 3 4 5 6 7 8 9 10; do
            xdotool mousemove $((tx - step * 7)) $((ty - 6 - step * 33)) sleep 0.5
        done
        xdotool sleep 2 mouseup 1
        wait_for_line "\[Streaming\]\[$stem\] The preparation is complete" 60 "$log" && break
    done
    wait_for_line "\[Streaming\]\[$stem\] The data has been processed, reaching 100.00%" 240 "$log" ||
        fail "the conversion of ${names[$i]} did not finish"
done
xdotool mousemove 640 300 sleep 0.3 keydown f sleep 0.2 keyup f
until_true "settled 760x430+260+90" 60 || fail "the view does not settle"
loaded=$(settled_rss)
save_as "$work/clouds.vlproj"
# A drag made again after a slow frame may have placed a cloud twice (one more item of the same stream): each of
# the three must be there.
clouds=$(jq '[.. | objects | select(.type? == "PointCloudItem") | .name] | unique | length' "$work/clouds.vlproj")
items=$(jq '[.. | objects | select(.type? == "PointCloudItem")] | length' "$work/clouds.vlproj")
[ "$clouds" = 3 ] || fail "the project holds $clouds of the three point clouds"

# File > New: the saved project goes without a question, and its clouds' streams stop.
chord n
[ -n "$(wait_for_window "Velmora - New Project" 30)" ] || fail "Ctrl+N made no new project"
for name in "${names[@]}"; do
    wait_for_line "\[Streaming\]\[${name%.*}\] Be requested to stop" 30 "$log" || fail "${name%.*} streams on"
done
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 60 || fail "the screen does not settle after New"
sleep 5
after=$(settled_rss)

chord q
wait_for_exit "$pid" 30
pid=""

echo "empty editor resident size (VmRSS): $(mib "$empty") MiB"
echo "three clouds of $points points ($items items): $(mib "$loaded") MiB"
echo "after File > New: $(mib "$after") MiB, $(mib $((after - empty))) MiB beyond the empty editor," \
    "ratio $(awk -v a="$after" -v e="$empty" 'BEGIN { printf "%.2f", a / e }') (target: at most 1.10)"
