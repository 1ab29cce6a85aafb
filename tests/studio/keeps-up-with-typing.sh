#!/usr/bin/env bash
# Typing on slow frames, under openbox (1280x800): $1 is the studio. Every frame waits 0.7 s before it takes its
# events (VELMORA_FRAME_DELAY_MS), as on a loaded machine, and the user types at a person's pace, a key each 80 ms:
# several keys reach each frame. On the landing the user types a wrong address into the e-mail field, selects it
# with Ctrl+A and types the account's address over it, all without a pause: the field shows the whole address
# within three frames of the last key (read from shots of the field taken again and again, the text whitish on the
# translucent field), where a key a frame would take some forty. The password and Return sign in, and the server
# grants the account typed (its sessions name it). In the editor Ctrl+= twice and Ctrl+- once, at the same pace,
# make the label font one point larger: each acts once. Ctrl+Q ends the program with status 0.
# Screenshots stay in the work folder when a check fails.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
session_work
email="new.user@example.org"
[ -n "${VELMORA_AR_SERVER:-}" ] || { echo "no AR server (VELMORA_AR_SERVER)"; exit 1; }
echo secret | "$VELMORA_AR_SERVER" --db "$work/ar-server.db" --add-user "$email" >/dev/null ||
    { echo "could not add $email to the AR server"; exit 1; }
preference="$XDG_CONFIG_HOME/velmora/velmora-1.6.4.preference"

export VELMORA_FRAME_DELAY_MS=700
start_studio "$exe"
[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
wait_for_line "frame delay : 700 ms" 30 "$log" || fail "the studio does not say its frame delay"
landing_ready "$log" || fail "no landing"
rendered() { grep -o "rendered frames : [0-9]*" "$log" | tail -1 | grep -o "[0-9]*$" || echo 0; }
# Waits until the studio has drawn $1 more frames.
after_frames() {
    local until=$(($(rendered) + $1))
    until_true '[ "$(rendered)" -ge "$until" ]' 60 || fail "the studio stopped drawing (frame $(rendered))"
}
# The form in the middle of the window: the e-mail field above the centre, the password below it. The field's
# text runs from its left edge, 10 pixels in.
ex=$((1280 / 2 - 25))
ey=$((800 / 2 - 30))
text_box="310x30+$((ex - 127))+$((ey - 4))"
# The right edge of the text the field shows: its rightmost column of whitish pixels (the cursor, when it shows,
# stands 2 pixels further); 0 when there is none.
text_edge() {
    local box
    box=$(convert "$1" -fx 'min(r,min(g,b))' -threshold 70% -format "%@" info: 2>/dev/null)
    case "$box" in
    0x0* | "") echo 0 ;;
    *) awk -F'[x+]' '{ print $1 + $3 }' <<<"$box" ;;
    esac
}
after_frames 2

xdotool mousemove "$ex" "$ey" sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
after_frames 3
xdotool type --delay 80 "someone.else"
xdotool key --delay 80 ctrl+a
xdotool type --delay 80 "$email"
last=$(rendered)
# Shots of the field, each named by the frame drawn when it was taken, until its text has not changed for six
# frames (ten frames after the last key at the least, sixty at the most; the blinking cursor is no change).
shots=0
changed=$last
previous=0
while [ "$(rendered)" -le $((last + 60)) ]; do
    shot "$work/field.png" "$text_box"
    frame=$(rendered)
    edge=$(text_edge "$work/field.png")
    mv "$work/field.png" "$work/field-$frame-$shots.png"
    shots=$((shots + 1))
    if [ "$edge" -gt $((previous + 3)) ] || [ "$edge" -lt $((previous - 3)) ]; then
        changed=$frame
    fi
    previous=$edge
    [ "$frame" -gt $((last + 10)) ] && [ "$frame" -ge $((changed + 6)) ] && break
done
# The address shown whole, settled: the narrowest of the last shots (the cursor blinks).
whole=$(for f in $(ls -v "$work"/field-*.png | tail -3); do text_edge "$f"; done | sort -n | head -1)
[ "$whole" -gt 150 ] || fail "the field shows no address (text edge $whole)"
first=""
for f in $(ls -v "$work"/field-*.png); do
    if [ "$(text_edge "$f")" -ge $((whole - 3)) ]; then
        first=$(basename "$f" | cut -d- -f2)
        break
    fi
done
[ -n "$first" ] || fail "the field never showed the whole address"
echo "the last key typed in frame $last, the whole address shown by frame $first"
[ $((first - last)) -le 3 ] || fail "the address showed whole $((first - last)) frames after the last key"

xdotool mousemove "$ex" $((800 / 2 + 38)) sleep 0.3 mousedown 1 sleep 0.15 mouseup 1
after_frames 3
xdotool type --delay 80 secret
xdotool key Return
wait_for_line "ScreenLayouts -> mode : 0" 90 "$log" || fail "no editor after signing in"
grep -q "POST /velmora-server/auth/login 200" "$work/ar-server.out" || fail "the server granted no sign-in"
accounts=$(sqlite3 "$work/ar-server.db" "SELECT DISTINCT email FROM sessions")
[ "$accounts" = "$email" ] || fail "the server's sessions name \"$accounts\", not $email"

# The editor draws only what changes: it has come up once the screen stays the same.
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 60 || fail "the editor does not settle"
xdotool key --delay 80 ctrl+equal ctrl+equal ctrl+minus
until_true "settled 1280x800+0+0" 60 || fail "the editor does not settle after the chords"
xdotool key ctrl+q
wait_for_exit "$pid" 60
pid_status=$status
pid=""
[ "$pid_status" -ne 124 ] || fail "Ctrl+Q did not quit"
[ "$pid_status" -eq 0 ] || fail "exit status $pid_status after Ctrl+Q"
size=$(jq -r '."plan.label.font.size"' "$preference")
[ "$size" = 11 ] || fail "Ctrl+= twice and Ctrl+- once gave the label font size $size, not 11"
echo "velmora: typing at a person's pace on slow frames kept up, and each chord acted once"
[ -z "${KEEP_WORK:-}" ] || failed=1
