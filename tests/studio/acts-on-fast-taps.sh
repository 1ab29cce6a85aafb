#!/usr/bin/env bash
# Keys tapped faster than a frame: $1 is the studio, $2 "openbox" to run under that window manager or "none" for
# none. On the landing, whose frames are slow (its animated background), the e-mail and password are typed by
# xdotool's `type` (each key pressed and released at once, many keys within one frame) and Return signs in. In the
# editor, two plain `key ctrl+equal` chords (Ctrl down, the key down and up, Ctrl up, all at once) make the label
# font two points larger; then Ctrl is held over a frame and the key's press and release come with Ctrl's release
# in the next (a chord whose frame sees Ctrl let go), once for Ctrl+= and once for Ctrl+-; a plain `key ctrl+q`
# quits. Each key must act once: the server signs in only the account typed, the font size is 10 + 2 + 1 - 1, and
# the program ends with status 0.
# Screenshots stay in the work folder, which is kept when the script fails.
set -u
exe="$1"
wm="${2:-none}"
source "$(dirname "$0")/studio-display.sh"
session_work
# The frame and layout lines the script waits for are DEBUG lines.
export VELMORA_LOG_LEVEL=1
log="$work/log"
preference="$XDG_CONFIG_HOME/velmora/velmora-1.6.4.preference"
email="tester.fast-taps@example.org"
# The server knows this account only: the editor opens only when both fields arrived exactly as typed.
if [ -n "${VELMORA_AR_SERVER:-}" ]; then
    echo secret | "$VELMORA_AR_SERVER" --db "$work/ar-server.db" --add-user "$email" >/dev/null ||
        { echo "could not add $email to the AR server"; exit 1; }
fi

fail() {
    failed=1
    echo "FAILED ($wm): $1"
    import -window root "$work/failed.png" 2>/dev/null && echo "screenshot: $work/failed.png"
    grep -v -e dconf -e '^$' "$log" | tail -20
    exit 1
}
rendered() { grep -o "rendered frames : [0-9]*" "$log" | tail -1 | grep -o "[0-9]*$" || echo 0; }
# Waits until the studio has drawn $1 more frames: what was sent before has been seen.
after_frames() {
    local until=$(($(rendered) + $1))
    until_true '[ "$(rendered)" -ge "$until" ]' 30 || fail "the studio stopped drawing (frame $(rendered))"
}
# Clicks the field at ($1, $2), one frame for each step, so that it takes the keyboard; then types $3 in taps.
type_into() {
    xdotool mousemove "$1" "$2"
    after_frames 2
    xdotool mousedown 1
    after_frames 2
    xdotool mouseup 1
    after_frames 3
    xdotool type --delay 1 "$3"
}

start_display
if [ "$wm" = openbox ]; then
    start_openbox 10 || fail "openbox did not start"
fi
"$exe" >"$log" 2>&1 &
pid=$!
main=$(wait_for_window "Velmora - New Project")
[ -n "$main" ] || fail "the main window did not appear"
read -r width height < <(xwininfo -id "$main" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
read -r ox oy < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    END { print x, y }')
landing_ready "$log" || fail "no landing"
after_frames 2

# The sign-in form sits in the middle of the window: the e-mail field above the centre, the password below it.
type_into $((ox + width / 2 - 25)) $((oy + height / 2 - 30)) "$email"
type_into $((ox + width / 2 - 25)) $((oy + height / 2 + 38)) "secret"
xdotool key Return
wait_for_line "ScreenLayouts -> mode : 0" 60 "$log" || fail "no editor after signing in with fast taps"
import -window root "$work/editor.png" 2>/dev/null

xdotool mousemove $((ox + width / 2)) $((oy + height / 2))
# Ctrl alone down for a frame (the studio passes its loop at least five times a second), then the rest at once.
late_chord() {
    xdotool keydown ctrl
    sleep 0.5
    xdotool keydown "$1" keyup ctrl keyup "$1"
}
xdotool key ctrl+equal ctrl+equal
late_chord equal
late_chord minus
xdotool key ctrl+q
wait_for_exit "$pid" 60
pid_status=$status
pid=""
[ "$pid_status" -ne 124 ] || fail "a plain Ctrl+Q did not quit"
[ "$pid_status" -eq 0 ] || fail "exit status $pid_status after Ctrl+Q"
[ -s "$preference" ] || fail "the preference file was not written"
[ -s "$XDG_CONFIG_HOME/velmora/credential" ] || fail "no credential stored for the account typed in taps"
size=$(jq -r '."plan.label.font.size"' "$preference")
[ "$size" = 12 ] || fail "three Ctrl+= and one Ctrl+- tapped (two of them plain, two after Ctrl alone) gave the label font size $size, not 12"
echo "velmora ($wm): typed taps and tapped chords each acted once"
[ -z "${KEEP_WORK:-}" ] || failed=1
