#!/usr/bin/env bash
# The whole program where it cannot run or loses its window: $1 is the studio, $2 the case, $3 the build type.
#   no-display   DISPLAY unset: exit 1, one [FATAL] line that names DISPLAY.
#   no-opengl    an X server without GLX: exit 1, one [FATAL] line that names GLX, no crash.
#   closed       the main X window destroyed from outside (xdotool windowclose): exit 0.
# A release build writes no [DEBUG] line on the way.
set -u
exe="$1"
case_name="$2"
build_type="${3:-}"
source "$(dirname "$0")/studio-display.sh"

work="$(mktemp -d)"
log="$work/log"
private_settings "$work"
# The engine's own lines and the message window's echo of them.
fatal='\[FATAL\]\|^F/'
trap 'stop_display; rm -rf "$work"' EXIT

# Fails with the program's output when the condition ($2, an expression) does not hold.
expect() {
    if ! eval "$2"; then
        echo "FAILED: $1"
        echo "--- output ---"
        cat "$log"
        exit 1
    fi
}

# The message box that says why the program stopped: pressed away with Return so the program can end.
dismiss_message_box() {
    local id
    id=$(wait_for_window Velmora 10)
    if [ -n "$id" ]; then
        xdotool mousemove --window "$id" 10 10 key --window "$id" Return >/dev/null 2>&1
        xdotool key Return >/dev/null 2>&1
    fi
}

case "$case_name" in
no-display)
    env -u DISPLAY -u WAYLAND_DISPLAY "$exe" >"$log" 2>&1 &
    pid=$!
    wait_for_exit "$pid" 60
    expect "exit status 1 (was $status)" '[ "$status" -eq 1 ]'
    expect "one [FATAL] line" '[ "$(grep -c "$fatal" "$log")" -eq 1 ]'
    expect "the [FATAL] line names DISPLAY" 'grep "$fatal" "$log" | grep -q "no X display was found: DISPLAY"'
    ;;
no-opengl)
    start_display -extension GLX
    "$exe" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 20); do
        if ! kill -0 "$pid" 2>/dev/null; then
            break
        fi
        dismiss_message_box
    done
    wait_for_exit "$pid" 40
    expect "exit status 1 (was $status)" '[ "$status" -eq 1 ]'
    expect "one [FATAL] line" '[ "$(grep -c "$fatal" "$log")" -eq 1 ]'
    expect "the [FATAL] line says OpenGL is missing" \
        'grep "$fatal" "$log" | grep -q "OpenGL is not available : the X display .* has no GLX extension"'
    ;;
closed)
    start_display
    "$exe" >"$log" 2>&1 &
    pid=$!
    id=$(wait_for_window "Velmora - New Project")
    expect "the main window appeared" '[ -n "$id" ]'
    # Once the window shows its first picture (the landing's form, something other than black in its middle).
    until_true '[ "$(import -window root -crop 320x200+480+300 -resize 25% -format "%[fx:mean>0.03]" info: 2>/dev/null)" = 1 ]' 60 ||
        expect "the window drew its first picture" false
    xdotool windowclose "$id"
    wait_for_exit "$pid" 60
    expect "exit status 0 (was $status)" '[ "$status" -eq 0 ]'
    expect "no X error on the way" '! grep -q "X Error\|BadWindow" "$log"'
    expect "the lost window is logged" 'grep -q "Window::markLost() -> the X window was destroyed from outside" "$log"'
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

case "$build_type" in
Release | MinSizeRel | RelWithDebInfo)
    expect "no [DEBUG] line in a $build_type build" '! grep -q "\[DEBUG\]\|^D/" "$log"'
    ;;
esac
echo "velmora: $case_name passed"
