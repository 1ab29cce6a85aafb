#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in, opens File > Save As (Ctrl+Shift+S) and holds GTK's
# "Save Project As.." dialog open for five seconds, making it smaller and moving it over the studio twice. Meanwhile the studio goes on:
# it answers the window manager's _NET_WM_PING each time it is asked, it draws again what the moved dialog
# uncovered (no copy of the dialog stays behind, and its count of rendered frames goes on), and it takes no input
# of its own (Ctrl+2, typed to the studio's window, changes no layout). The dialog cancelled, the studio takes its
# keys again (Ctrl+2 shows the top view) and Ctrl+Q ends it with status 0. Screenshots stay in the work folder when
# a check fails. Every wait polls the log or the screen.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
session_work
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || { echo "python3-xlib is not installed"; exit 77; }
start_studio "$exe"

# Sends the window $1 the window manager's _NET_WM_PING and waits up to $2 seconds for its answer, which the client
# sends to the root window; prints how many milliseconds it took, fails when none came.
wm_ping() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, time
from Xlib import X, display, protocol
wid, limit = int(sys.argv[1], 0), float(sys.argv[2])
d = display.Display()
root = d.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
protocols = d.intern_atom("WM_PROTOCOLS")
ping = d.intern_atom("_NET_WM_PING")
stamp = int(time.monotonic() * 1000) & 0x7FFFFFFF
window = d.create_resource_object("window", wid)
window.send_event(protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [ping, stamp, wid, 0, 0])),
                  event_mask=X.NoEventMask)
d.flush()
start = time.monotonic()
while time.monotonic() - start < limit:
    while d.pending_events():
        event = d.next_event()
        if event.type == X.ClientMessage and event.client_type == protocols:
            values = event.data[1]
            if values[0] == ping and values[1] == stamp:
                print(int((time.monotonic() - start) * 1000))
                sys.exit(0)
    time.sleep(0.01)
sys.exit(1)
PY
}
# Top-level windows on screen whose name is $1.
mapped_named() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && echo "$id"
    done
}
rendered() { grep -o "rendered frames : [0-9]*" "$log" | tail -1 | grep -o "[0-9]*$"; }
# The mean brightness (0 to 100) of the screen's region $1: GTK's light panel against the studio's dark, covered
# editor.
brightness() { shot "$work/region.png" "$1" && convert "$work/region.png" -colorspace Gray -format "%[fx:int(100*mean)]" info:; }

main=$(wait_for_window "Velmora - New Project")
[ -n "$main" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 450
until_true "settled 1280x800+0+0" 30 || fail "the editor does not settle"
wm_ping "$main" 5 >/dev/null || fail "the studio does not answer the window manager's ping before any dialog"

opened=0
for attempt in 1 2 3; do
    chord s shift
    if until_true '[ -n "$(mapped_named "Save Project As..")" ]' 20; then
        opened=1
        break
    fi
done
[ "$opened" -eq 1 ] || fail "Ctrl+Shift+S did not open the Save Project As.. dialog"
dialog=$(mapped_named "Save Project As.." | head -1)
held_from=$SECONDS
frames_before=$(rendered)
ping_1=$(wm_ping "$main" 2) || fail "the studio did not answer the window manager's ping while the dialog was open"

# The dialog made smaller and moved down to the right, then back up: each place it left is drawn again by the
# studio.
xdotool windowsize "$dialog" 540 440
until_true '[ "$(xwininfo -id "$dialog" | awk "/Width:/ { print \$2 }")" -le 600 ]' 10 || fail "the dialog kept its size"
for place in "690 300" "40 60"; do
    read -r dx dy dw dh < <(xwininfo -id "$dialog" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
    left="$((dw / 4))x$((dh / 4))+$((dx + dw / 2))+$((dy + dh / 2))"
    until_true '[ "$(brightness "$left")" -ge 50 ]' 10 || fail "the dialog does not show where it is ($(brightness "$left"))"
    set -- $place
    xdotool windowmove "$dialog" "$1" "$2"
    until_true '[ "$(xwininfo -id "$dialog" | awk "/Absolute upper-left X/ { print \$4 }")" != "$dx" ]' 10 ||
        fail "the dialog did not move"
    until_true '[ "$(brightness "$left")" -lt 50 ]' 10 ||
        fail "the moved dialog left a copy of itself on the studio (brightness $(brightness "$left") of 100 where it was)"
done
ping_2=$(wm_ping "$main" 2) || fail "the studio stopped answering the window manager's ping"

# Keys typed to the studio's own window while the dialog is open change nothing.
layouts=$(grep -c "ScreenLayouts -> mode : 1," "$log")
xdotool windowfocus "$main" 2>/dev/null
chord 2
sleep 1
[ "$(grep -c "ScreenLayouts -> mode : 1," "$log")" -eq "$layouts" ] || fail "Ctrl+2 reached the studio under the dialog"
[ -n "$(mapped_named "Save Project As..")" ] || fail "the dialog closed by itself"

until_true '[ $((SECONDS - held_from)) -ge 5 ]' 10
ping_3=$(wm_ping "$main" 2) || fail "the studio did not answer the window manager's ping after five seconds"
frames_after=$(rendered)
[ "${frames_after:-0}" -gt "${frames_before:-0}" ] ||
    fail "the studio rendered no frame while the dialog was open (${frames_before:-none} before, ${frames_after:-none} after)"

# Cancelled, the dialog goes; the studio's keys are its own again.
until_true 'xdotool windowactivate --sync "$dialog" 2>/dev/null; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]' 10
xdotool key Escape
until_true '[ -z "$(mapped_named "Save Project As..")" ]' 20 || fail "Escape did not close the dialog"
wait_for_line "GtkFileDialog::answer() -> closed : 2" 20 "$log" || fail "the studio did not take the dialog's answer"
xdotool mousemove 640 450
for attempt in 1 2 3; do
    chord 2
    wait_for_line "ScreenLayouts -> mode : 1," 10 "$log" && break
done
grep -q "ScreenLayouts -> mode : 1," "$log" || fail "Ctrl+2 did not reach the studio after the dialog"

quit_discarding
echo "keeps-drawing-under-a-file-dialog: passed (pings answered in $ping_1, $ping_2 and $ping_3 ms;" \
    "$((frames_after - frames_before)) frames rendered under the dialog)"
