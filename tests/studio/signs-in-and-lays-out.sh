#!/usr/bin/env bash
# Drives the studio as a user on an X display of its own: signs in on the landing, steps through the screen layouts
# with Ctrl+1 to Ctrl+5, takes a screenshot of each, and quits with Ctrl+Q. Expects the layout modes 0, 1, 2, 5
# and 6 in the log, five different screenshots, a grid in each view of the four-view layout, exit status 0 and
# both settings files written.
set -u
exe="$1"
work="$(mktemp -d)"
trap 'stop_display; rm -rf "$work"' EXIT
source "$(dirname "$0")/studio-display.sh"
private_settings "$work"
# An X server of the session's own: sessions run side by side, and keys typed into a shared one would reach
# another session's window.
start_display
# The layout lines the script waits for are DEBUG lines.
export VELMORA_LOG_LEVEL=1
"$exe" > "$work/log" 2>&1 & pid=$!

fail() {
    echo "$1"
    tail -20 "$work/log"
    kill -KILL $pid 2>/dev/null
    exit 1
}
chord() { xdotool keydown ctrl; sleep 0.1; xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; sleep 0.1; xdotool keyup ctrl; }
[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
wait_log() { wait_for_line "$1" "$2" "$work/log"; }
read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
# The sign-in form sits in the middle of the window: the e-mail field above the centre, the password below it.
sign_in $((width / 2 - 25)) $((height / 2 - 30)) $((width / 2 - 25)) $((height / 2 + 38)) "$work/log" ||
    fail "no editor after signing in"

xdotool mousemove $((width / 2)) $((height / 2))
expected=(0 1 2 5 6)
for key in 1 2 3 4 5; do
    chord "$key"
    mode=${expected[$((key - 1))]}
    wait_log "ScreenLayouts -> mode : $mode," 30 || fail "Ctrl+$key did not give layout mode $mode"
    # The frames the new layout still owes are drawn once the screen stands still.
    until_true 'settled 1280x800+0+0' 30 || fail "the screen did not settle in layout mode $mode"
    cp "$work/settle-b.png" "$work/shot$key.png"
done
distinct=$(md5sum "$work"/shot*.png | cut -d' ' -f1 | sort -u | wc -l)
[ "$distinct" -eq 5 ] || fail "the five layouts gave only $distinct different screenshots"
# In the four-view layout every view shows its grid: the lower half of each view (below its name) holds more
# than the plain sky colour. The log gives each view's rectangle from the window's bottom edge.
views=$(grep -o "ScreenLayouts -> mode : 6, views :.*" "$work/log" | head -1)
for view in 0 1 2 3; do
    read -r x y w h < <(echo "$views" | grep -o " $view:([^)]*)" | sed 's/.*(//; s/)//; s/,/ /g' |
        awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
    [ -n "$h" ] || fail "no rectangle of view $view in mode 6"
    colours=$(convert "$work/shot5.png" -crop "$((w - 4))x$((h / 2 - 4))+$((x + 2))+$((height - y - h / 2 + 2))" \
        -format %k info:)
    [ "$colours" -gt 3 ] || fail "view $view of the four-view layout shows no grid ($colours colours)"
done

chord q
wait_for_exit "$pid" 30
[ "$status" -ne 124 ] || fail "Ctrl+Q did not quit an untouched project"
[ "$status" -eq 0 ] || fail "velmora exited with $status"
for file in velmora-1.6.4.ini velmora-1.6.4.preference; do
    [ -s "$XDG_CONFIG_HOME/velmora/$file" ] || fail "$file was not written"
done
echo "signed in, five layouts, quit with 0"
