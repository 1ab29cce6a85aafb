#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in, imports a binary PLY point cloud (400,000 points
# of a coloured surface, written here) through Asset > Import, drags it from the asset window onto the
# perspective view and presses F. The conversion reports its batch in the message window, the view shows the
# cloud, and the picture it keeps is the whole cloud: a redraw forced by the pointer changes nothing. The Import
# dialog opened and cancelled leaves the cloud drawn and its reading untouched, and a new Origin moves the cloud
# at once: no picture while it changes shows less than 90 % of the cloud's points. After Quit (Discard) the
# private streaming root holds nothing of the run. Every wait polls the log or the screen.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
session_work
export VELMORA_LOG_LEVEL=1
start_display
start_openbox 30 || { echo "openbox did not start"; exit 1; }
log="$work/log"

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
view="760x430+260+90"

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 30 || fail "the screen does not settle"

# Asset > Import (Ctrl+Shift+I) and the file; its row in the asset window, once drawn, dragged onto the perspective
# view.
import_and_place "$work/surface.ply" 714 634
gone='[ -z "$(xdotool search --name "^Import Assets\$" 2>/dev/null)" ]'
wait_for_line "\[Streaming\]\[surface\] The data has been processed, reaching 100.00%" 60 "$log" ||
    fail "the conversion did not finish"
xdotool mousemove 640 300 sleep 0.3 keydown f sleep 0.2 keyup f
# Points of the surface's colours (orange to blue) cover a good part of the view once it stands still.
# The share of a shot's pixels in the surface's colours (red and blue apart by more than 30 %).
coloured() { convert "$1" -separate -delete 1 -compose difference -composite -threshold 30% -format "%[fx:mean]" info:; }
framed() {
    settled "$view" && cp "$work/settle-b.png" "$work/kept.png" &&
        awk -v c="$(coloured "$work/kept.png")" 'BEGIN { exit !(c > 0.1) }'
}
until_true framed 60 || fail "the view shows little of the cloud after F ($(coloured "$work/kept.png"))"
coloured=$(coloured "$work/kept.png")
# A redraw forced by the pointer shows the same picture: the view kept its last reads drawn.
for step in $(seq 1 15); do
    xdotool mousemove $((600 + step)) 300 sleep 0.05
done
until_true "settled $view" 30 || fail "the view does not settle after the pointer"
shot "$work/redrawn.png" "$view"
same "$work/kept.png" "$work/redrawn.png" || fail "the view had kept an older picture ($(differing "$work/kept.png" "$work/redrawn.png") pixels)"

# The reading starts again only with a DEBUG line; the cloud's pixels in a shot against those kept.
restarts() { grep -c "PointCloudImplStreamingGrid::update() -> reading again" "$log"; }
mostly_drawn() {
    local share
    share=$(coloured "$1")
    awk -v s="$share" -v c="$coloured" 'BEGIN { exit !(s >= 0.9 * c) }' || { echo "$share"; return 1; }
}
before=$(restarts)
# Asset > Import opened and cancelled: the view shows the cloud as before once the dialog has gone.
xdotool keydown ctrl keydown shift sleep 0.1 keydown i sleep 0.2 keyup i sleep 0.1 keyup shift keyup ctrl
[ -n "$(wait_for_window "Import Assets" 30)" ] || fail "no \"Import Assets\" dialog to cancel"
xdotool windowactivate --sync "$(wait_for_window "Import Assets" 5)" 2>/dev/null
xdotool sleep 1 key Escape
until_true "$gone" 5 || { xdotool key Escape; until_true "$gone" 30; } || fail "the \"Import Assets\" dialog stays open"
# The dialog's pixels stay on the screen until the studio draws its window again: its light list is gone from the
# view once the view's dark background is back.
repainted() { shot "$work/repaint.png" "$view" && [ "$(convert "$work/repaint.png" -format "%[fx:mean < 0.5]" info:)" = 1 ]; }
until_true repainted 30 || fail "the studio does not draw its view again after the dialog"
for step in 1 2 3 4 5; do
    shot "$work/after-dialog-$step.png" "$view"
    sleep 0.2
done
until_true "settled $view" 30 || fail "the view does not settle after the dialog"
shot "$work/after-dialog.png" "$view"
for step in 1 2 3 4 5 ""; do
    share=$(mostly_drawn "$work/after-dialog${step:+-$step}.png") ||
        fail "after the dialog a shot ($step) showed $share of the cloud's $coloured"
done
[ "$(restarts)" = "$before" ] || fail "the dialog started the reading again: $(grep "reading again" "$log" | tail -1)"

# Origin: Left-handed, Y-Up mirrors the cloud's depth; every shot while it changes shows it nearly whole.
click 1113 274
until_true "settled 240x220+1030+285" 30 || fail "the Origin list does not settle"
click 1100 299
for step in $(seq 1 12); do
    shot "$work/origin-$step.png" "$view"
    sleep 0.2
done
until_true "settled $view" 30 || fail "the view does not settle after the Origin"
shot "$work/origin.png" "$view"
[ "$(differing "$work/kept.png" "$work/origin.png")" -gt 1000 ] || fail "the Origin did not change the view"
for step in $(seq 1 12) ""; do
    share=$(mostly_drawn "$work/origin${step:+-$step}.png") ||
        fail "while the Origin changed a shot ($step) showed $share of the cloud's $coloured"
done

# Quit without saving: the conversion's folder goes with the program.
quit_discarding
root="$XDG_CACHE_HOME/velmora/streaming"
[ -d "$root" ] || fail "no streaming root"
[ -z "$(ls -A "$root")" ] || fail "the streaming root keeps $(ls -A "$root")"
echo "a binary PLY streamed into the view, stayed through a dialog and an Origin change, and its chunk folder went at quit"
