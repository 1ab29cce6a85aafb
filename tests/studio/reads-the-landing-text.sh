#!/usr/bin/env bash
# A user reads the landing's light text (the UI's Roboto Thin at 20 px, its face in $3): $2 "email" types an
# e-mail address into the sign-in form's field at a person's pace, clicks the password field and reads the address;
# "network" starts with no server to reach and reads the form's "Please check your network connection and retry.".
# Each shot is read against FreeType's drawing of the same text at that size (tests/studio/text-ink.py): every
# glyph keeps its strokes, so that the address does not read "ncw.uscr@cxamplc.org". Shots are taken until one
# reads whole, for 20 s at most; the work folder keeps them, and the log, when the script fails.
set -u
exe="$1"
case_name="$2"
face="$3"
text_ink="$(dirname "$0")/text-ink.py"
size=20
source "$(dirname "$0")/studio-display.sh"
if [ "$case_name" = network ]; then
    # Nothing serves the discard port: the version check fails at once.
    unset VELMORA_AR_SERVER
    export VELMORA_SERVER_URL=http://127.0.0.1:9
fi
session_work
start_studio "$exe"

main=$(wait_for_window "Velmora - New Project")
[ -n "$main" ] || fail "the main window did not appear"
read -r width height < <(xwininfo -id "$main" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
read -r ox oy < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    END { print x, y }')
# The gate forms sit in the middle of the window.
cx=$((ox + width / 2))
cy=$((oy + height / 2))

# Shots of the part $1 (an ImageMagick geometry) until one reads $2 whole, for $3 seconds; the last reading stays
# in $work/reading.
reads() {
    local geometry="$1" text="$2" end=$((SECONDS + $3)) n=0
    while :; do
        n=$((n + 1))
        shot "$work/text-$n.png" "$geometry"
        /usr/bin/python3 "$text_ink" "$work/text-$n.png" "$face" "$size" "$text" >"$work/reading" 2>&1 && return 0
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.5
    done
}

case "$case_name" in
email)
    landing_ready "$log" || fail "no landing"
    address="new.user@example.org"
    # Inside the e-mail field, below the "E-mail" label: 320 x 36 pixels clear of its rounded edges.
    field="320x36+$((cx - 155))+$((cy - 47))"
    read_whole=0
    # Keys typed on a loaded machine before the field takes them are lost: the address is typed once more over
    # the field's whole text.
    for attempt in 1 2; do
        click $((cx - 25)) $((cy - 30))
        if [ "$attempt" -gt 1 ]; then
            xdotool keydown ctrl sleep 0.1 key a sleep 0.1 keyup ctrl key BackSpace
        fi
        xdotool type --delay 80 "$address"
        # The password field takes the keyboard: the address is drawn without the text cursor.
        click $((cx - 25)) $((cy + 38))
        reads "$field" "$address" 20 && { read_whole=1; break; }
    done
    [ "$read_whole" = 1 ] || fail "the typed address has lost strokes: $(tail -2 "$work/reading" | tr '\n' ' ')"
    ;;
network)
    wait_for_line "VersionChecker::update() -> failed to update version" 60 "$log" || fail "the version check did not fail"
    message="Please check your network connection and retry."
    # Between "Cannot connect to server." and the Retry button.
    reads "580x54+$((cx - 300))+$((cy - 32))" "$message" 20 ||
        fail "the message has lost strokes: $(tail -2 "$work/reading" | tr '\n' ' ')"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
cat "$work/reading"
kill -TERM "$pid"
wait_for_exit "$pid" 30
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "the landing's text keeps its strokes ($case_name)"
