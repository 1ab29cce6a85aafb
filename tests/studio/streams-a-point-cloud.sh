#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in, imports a binary PLY point cloud (400,000 points
# of a coloured surface, written here) through Asset > Import, drags it from the asset window onto the
# perspective view and presses F. The conversion reports its batch in the message window, the view shows the
# cloud, and the picture it keeps is the whole cloud: a redraw forced by the pointer changes nothing. After Quit
# (Discard) the private streaming root holds nothing of the run. Every wait polls the log or the screen.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
session_work
export VELMORA_LOG_LEVEL=1
start_display
start_openbox 30 || { echo "openbox did not start"; exit 1; }
log="$work/log"

fail() {
    echo "FAILED: $1"
    import -window root "$work/failed.png" 2>/dev/null
    grep -E "W/|E/|F/" "$log" | tail -10
    failed=1
    exit 1
}

/usr/bin/python3 - "$work/surface.ply" <<'EOF' || fail "the cloud could not be written"
import math, random, struct, sys
n = 400000
record = struct.Struct("<fffBBB")
data = bytearray(record.size * n)
random.seed(3)
for i in range(n):
    x, z = random.uniform(-30, 30), random.uniform(-30, 30)
    y = 2 * math.sin(x / 6) * math.cos(z / 7)
    t = min(max((y + 2) / 4, 0.0), 1.0)
    record.pack_into(data, i * record.size, x, y, z, int(255 * t), int(80 + 100 * (1 - t)), int(255 * (1 - t)))
with open(sys.argv[1], "wb") as f:
    f.write(("ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
             "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
             % n).encode())
    f.write(data)
EOF

"$exe" >"$log" 2>&1 &
pid=$!
click() { xdotool mousemove "$1" "$2" sleep 0.3 mousedown 1 sleep 0.2 mouseup 1 sleep 0.3; }
shot() { import -window root -crop "$2" +repage "$1" 2>/dev/null; }
differing() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
same() { [ "$(differing "$1" "$2")" = "0" ]; }
settled() {
    shot "$work/settle-a.png" "$1" && sleep 0.5 && shot "$work/settle-b.png" "$1" &&
        same "$work/settle-a.png" "$work/settle-b.png"
}
view="760x430+260+90"

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 30 || fail "the screen does not settle"

# Asset > Import (Ctrl+Shift+I) and the file; the dialog's location field takes the path.
xdotool keydown ctrl keydown shift sleep 0.1 keydown i sleep 0.2 keyup i sleep 0.1 keyup shift keyup ctrl
[ -n "$(wait_for_window "Import Assets" 30)" ] || fail "no \"Import Assets\" dialog"
xdotool windowactivate --sync "$(wait_for_window "Import Assets" 5)" 2>/dev/null
xdotool key ctrl+l
xdotool type --delay 60 "$work/surface.ply"
gone='[ -z "$(xdotool search --name "^Import Assets\$" 2>/dev/null)" ]'
xdotool key Return
until_true "$gone" 3 || { xdotool key Return; until_true "$gone" 3; } || { click 1138 772; until_true "$gone" 30; } ||
    fail "the \"Import Assets\" dialog stays open"
until_true "settled 380x80+640+595" 30 || fail "the asset window does not settle"

# The asset's row in the asset window, dragged onto the perspective view.
xdotool mousemove 714 634 sleep 0.3 mousedown 1 sleep 0.3
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove $((714 - step * 7)) $((634 - step * 33)) sleep 0.1
done
xdotool sleep 0.5 mouseup 1
wait_for_line "\[Streaming\]\[surface\] The data has been processed, reaching 100.00%" 60 "$log" ||
    fail "the conversion did not finish"
xdotool mousemove 640 300 sleep 0.3 keydown f sleep 0.2 keyup f
until_true "settled $view" 30 || fail "the view does not settle after F"
shot "$work/kept.png" "$view"
# Points of the surface's colours (orange to blue) cover a good part of the view.
coloured=$(convert "$work/kept.png" -fx "(abs(r-b) > 0.3) ? 1 : 0" -format "%[fx:mean]" info:)
awk -v c="$coloured" 'BEGIN { exit !(c > 0.1) }' || fail "the view shows little of the cloud ($coloured)"
# A redraw forced by the pointer shows the same picture: the view kept its last reads drawn.
for step in $(seq 1 15); do
    xdotool mousemove $((600 + step)) 300 sleep 0.05
done
until_true "settled $view" 30 || fail "the view does not settle after the pointer"
shot "$work/redrawn.png" "$view"
same "$work/kept.png" "$work/redrawn.png" || fail "the view had kept an older picture ($(differing "$work/kept.png" "$work/redrawn.png") pixels)"

# Quit without saving: the conversion's folder goes with the program.
xdotool keydown ctrl sleep 0.1 keydown q sleep 0.2 keyup q sleep 0.1 keyup ctrl
sleep 1
until_true "settled 400x100+480+380" 10
click 639 434
until_true '! kill -0 "$pid" 2>/dev/null' 30 || fail "the studio did not end"
pid=""
root="$XDG_CACHE_HOME/velmora/streaming"
[ -d "$root" ] || fail "no streaming root"
[ -z "$(ls -A "$root")" ] || fail "the streaming root keeps $(ls -A "$root")"
echo "a binary PLY streamed into the view and its chunk folder went at quit"
