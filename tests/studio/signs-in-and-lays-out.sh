#!/usr/bin/env bash
# Drives the studio as a user on the current X display: signs in on the landing, steps through the screen layouts
# with Ctrl+1 to Ctrl+5, takes a screenshot of each, and quits with Ctrl+Q. Expects the layout modes 0, 1, 2, 5
# and 6 in the log, five different screenshots, a grid in each view of the four-view layout, exit status 0 and
# both settings files written.
set -u
exe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/studio-display.sh"
private_settings "$work"
# The layout lines the script waits for are DEBUG lines.
export VELMORA_LOG_LEVEL=1
"$exe" > "$work/log" 2>&1 & pid=$!

fail() {
    echo "$1"
    tail -20 "$work/log"
    kill -KILL $pid 2>/dev/null
    exit 1
}
# xdotool events need a little time between press and release for the UI to see both in separate frames.
click() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool mousedown 1; sleep 0.2; xdotool mouseup 1; sleep 0.3; }
chord() { xdotool keydown ctrl; sleep 0.1; xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; sleep 0.1; xdotool keyup ctrl; }

for _ in $(seq 1 150); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Velmora' && break
    sleep 0.1
done
xwininfo -root -tree | grep -q '"Velmora' || fail "the main window did not appear"
# Waits up to $2 seconds for the pattern $1 in the studio's log; a loaded machine draws the first frames slowly.
wait_log() {
    for _ in $(seq 1 $(($2 * 10))); do
        grep -q "$1" "$work/log" && return 0
        sleep 0.1
    done
    return 1
}
read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
# The sign-in form sits in the middle of the window: the e-mail field above the centre, the password below it.
# Keys typed before the form takes input are lost, so a sign-in that shows no editor is tried again from empty
# fields.
signed_in=""
for attempt in 1 2 3; do
    sleep $((attempt + 1))
    click $((width / 2 - 25)) $((height / 2 - 17))
    chord a
    xdotool type --delay 100 "tester@example.org"
    click $((width / 2 - 25)) $((height / 2 + 12))
    chord a
    xdotool type --delay 100 "secret"
    xdotool keydown Return; sleep 0.2; xdotool keyup Return
    if wait_log "ScreenLayouts -> mode : 0" 15; then
        signed_in=1
        break
    fi
done
[ -n "$signed_in" ] || fail "no editor after signing in"

xdotool mousemove $((width / 2)) $((height / 2))
expected=(0 1 2 5 6)
for key in 1 2 3 4 5; do
    chord "$key"
    mode=${expected[$((key - 1))]}
    wait_log "ScreenLayouts -> mode : $mode," 10 || fail "Ctrl+$key did not give layout mode $mode"
    sleep 1
    import -window root "$work/shot$key.png" || fail "no screenshot"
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
for _ in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
kill -0 $pid 2>/dev/null && fail "Ctrl+Q did not quit an untouched project"
wait $pid
status=$?
[ "$status" -eq 0 ] || fail "velmora exited with $status"
for file in velmora-1.6.4.ini velmora-1.6.4.preference; do
    [ -s "$XDG_CONFIG_HOME/velmora/$file" ] || fail "$file was not written"
done
echo "signed in, five layouts, quit with 0"
