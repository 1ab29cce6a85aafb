#!/usr/bin/env bash
# A user with unsaved work closes the studio: $1 is the studio, $2 "openbox" to run under that window manager or
# "none" for none. The user signs in, imports an image through the "Import Assets" dialog (Ctrl+Shift+I, the path
# typed into GTK's chooser), so that the project has changes, and checks that the dialog has left the screen, then
# opens it again and cancels it (Escape), after which it must leave the screen as well.
#   openbox  the window manager's close (Alt+F4, WM_DELETE_WINDOW) asks Save / Discard / Cancel and the studio
#            goes on; SIGTERM then ends it with status 0, keeping the unsaved work for the next start.
#   none     with no window manager the main X window is destroyed from outside (xdotool windowclose): the
#            program ends with status 0 and keeps the unsaved work for the next start, without hanging.
# Screenshots stay in the work folder, which is kept when the script fails.
set -u
exe="$1"
wm="${2:-none}"
source "$(dirname "$0")/studio-display.sh"
session_work
# The question's and the dialog's lines are DEBUG lines.
export VELMORA_LOG_LEVEL=1
log="$work/log"
limit=60

fail() {
    failed=1
    echo "FAILED ($wm): $1"
    import -window root "$work/failed.png" 2>/dev/null && echo "screenshot: $work/failed.png"
    tail -20 "$log"
    exit 1
}
alive() { kill -0 "$pid" 2>/dev/null; }
chord() {
    xdotool keydown ctrl; sleep 0.1
    [ -n "${2:-}" ] && { xdotool keydown "$2"; sleep 0.1; }
    xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"; sleep 0.1
    [ -n "${2:-}" ] && { xdotool keyup "$2"; sleep 0.1; }
    xdotool keyup ctrl
}
# Top-level windows on screen whose name is $1.
mapped_named() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && echo "$id"
    done
}

image=/usr/share/pixmaps/debian-logo.png
[ -f "$image" ] || image="$(dirname "$0")/../data/textures/checker.png"
[ -f "$image" ] || { echo "no image to import"; exit 1; }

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
sign_in $((ox + width / 2 - 25)) $((oy + height / 2 - 30)) $((ox + width / 2 - 25)) $((oy + height / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove $((ox + width / 2)) $((oy + height / 2))

# The import: the chooser opens (the chord made again if a slow frame lost it), its location field takes the
# path (Ctrl+L), Return chooses. The chosen dialog must leave the screen while the studio goes on.
xdotool windowfocus "$main" 2>/dev/null
opened=0
for attempt in 1 2 3; do
    chord i shift
    if until_true '[ -n "$(mapped_named "Import Assets")" ]' 20; then
        opened=1
        break
    fi
done
[ "$opened" -eq 1 ] || fail "Ctrl+Shift+I did not open the Import Assets dialog"
dialog=$(mapped_named "Import Assets" | head -1)
# The dialog's middle, where GTK's light panel covers the studio's dark editor.
read -r dx dy dw dh < <(xwininfo -id "$dialog" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
middle="$((dw / 2))x$((dh / 4))+$((dx + dw / 4))+$((dy + dh / 2))"
brightness() { import -window root -crop "$middle" +repage "$work/middle.png" 2>/dev/null &&
    convert "$work/middle.png" -colorspace Gray -format "%[fx:int(100*mean)]" info:; }
# With no window manager nobody gives the new dialog the keyboard.
until_true 'xdotool windowfocus "$dialog" 2>/dev/null; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]' 5
xdotool key ctrl+l
xdotool type --delay 60 "$image"
# The chooser may take a first Return for its completion of the typed path: Return again while it shows.
gone=0
for attempt in 1 2 3 4; do
    xdotool key Return
    if until_true '[ -z "$(mapped_named "Import Assets")" ]' 10; then
        gone=1
        break
    fi
done
[ "$gone" -eq 1 ] || fail "the Import Assets dialog stayed on screen after its choice"
# Gone from the screen too: the studio draws again what the dialog covered (X keeps no copy of it).
until_true '[ "$(brightness)" -lt 50 ]' 20 ||
    fail "the closed Import Assets dialog still shows on screen (brightness $(brightness) of 100 where it was)"
# Cancelled, the dialog changes nothing the studio would draw anew for: it must still leave the screen.
opened=0
for attempt in 1 2 3; do
    # With no window manager the keyboard stays where the closed dialog was.
    xdotool windowfocus "$main" 2>/dev/null
    chord i shift
    if until_true '[ -n "$(mapped_named "Import Assets")" ]' 20; then
        opened=1
        break
    fi
done
[ "$opened" -eq 1 ] || fail "Ctrl+Shift+I did not open the Import Assets dialog again"
dialog=$(mapped_named "Import Assets" | head -1)
until_true 'xdotool windowfocus "$dialog" 2>/dev/null; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]' 5
until_true '[ "$(brightness)" -ge 50 ]' 20 || fail "the second dialog does not show"
xdotool key Escape
until_true '[ -z "$(mapped_named "Import Assets")" ]' 20 || fail "Escape did not close the Import Assets dialog"
until_true '[ "$(brightness)" -lt 50 ]' 20 ||
    fail "the cancelled Import Assets dialog still shows on screen (brightness $(brightness) of 100 where it was)"
import -window root "$work/imported.png"

case "$wm" in
openbox)
    # The window manager's close asks; the studio goes on while the question shows.
    before_question=$(grep -c "AskUnsavedWork() -> asks before : Quit" "$log")
    xdotool windowactivate --sync "$main" 2>/dev/null
    xdotool key alt+F4
    until_true '! alive || [ "$(grep -c "AskUnsavedWork() -> asks before : Quit" "$log")" -gt "$before_question" ]' $limit
    alive || fail "closing through the window manager ended the studio without asking (unsaved work lost)"
    grep -q "AskUnsavedWork() -> asks before : Quit" "$log" || fail "the close did not ask about the unsaved work"
    # The question stands: the studio still runs a while later, once the screen shows it.
    until_true 'import -window root "$work/question.png" 2>/dev/null && [ "$(compare -metric AE "$work/question.png" "$work/imported.png" null: 2>&1 | cut -d" " -f1)" != 0 ]' $limit ||
        fail "the screen did not change to show the question"
    alive || fail "the studio ended while asking"
    # A signal cannot ask: it ends the program cleanly and keeps the work in the private data folder.
    kill -TERM "$pid"
    wait_for_exit "$pid" $limit
    pid_status=$status
    pid=""
    [ "$pid_status" -eq 0 ] || fail "exit status $pid_status after SIGTERM"
    grep -q "unsaved work kept for recovery" "$log" || fail "the unsaved work was not kept"
    [ -s "$XDG_DATA_HOME/velmora/recovery.vlproj" ] || fail "no recovery file"
    echo "velmora ($wm): the dialog left the screen; the window manager's close asked about the unsaved work"
    ;;
none)
    xdotool windowclose "$main"
    wait_for_exit "$pid" $limit
    pid_status=$status
    pid=""
    [ "$pid_status" -ne 124 ] || fail "the program hung after its window was destroyed"
    [ "$pid_status" -eq 0 ] || fail "exit status $pid_status after the window was destroyed"
    grep -q "the X window was destroyed from outside" "$log" || fail "the lost window is not logged"
    grep -q "unsaved work kept for recovery" "$log" || fail "the unsaved work was not kept"
    [ -s "$XDG_DATA_HOME/velmora/recovery.vlproj" ] || fail "no recovery file"
    echo "velmora ($wm): the dialog left the screen; a destroyed window with unsaved work ended cleanly"
    exit 0
    ;;
esac
