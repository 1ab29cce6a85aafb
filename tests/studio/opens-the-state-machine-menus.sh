#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in and opens Window > VisualFSM Editor on the new
# project. The editor's own menu bar shows its four menus: File, Edit, View and Help each open a list under their
# title when clicked, and Help > Control, reached by the pointer, lists the editor's keys in a tall list beside it.
# The properties pane's header carries its title and stands open. The editor's close button and Ctrl+Q end the
# program with status 0.
# Screenshots stay in the work folder when a check fails. Every wait polls the screen.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
session_work
start_studio "$exe"

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 700

# Pixels of light text in a region.
text_pixels() {
    shot "$work/text.png" "$1" &&
        convert "$work/text.png" -colorspace gray -fx "(r > 0.6) ? 1 : 0" -format "%[fx:int(mean*w*h)]" info:
}
# The height of the box around what differs between two shots.
changed_height() {
    compare -fuzz 3% "$1" "$2" -compose src -highlight-color white -lowlight-color black "$work/diff.png" 2>/dev/null
    convert "$work/diff.png" -trim -format "%h" info: 2>/dev/null
}

# Window > VisualFSM Editor.
canvas="600x380+400+300"
until_true "settled $canvas" 30 || fail "the view does not settle"
cp "$work/settle-b.png" "$work/canvas-before.png"
open_fsm_editor || fail "the editor did not open"
editor_shown() { settled "$canvas" && ! same "$work/settle-b.png" "$work/canvas-before.png"; }
until_true editor_shown 30 || fail "the editor did not open"

# The editor's menu bar, under its title bar, and the four titles on it.
bar="400x20+0+81"
until_true '[ "$(text_pixels "$bar")" -gt 60 ]' 20 || fail "the editor's menu bar shows no titles"
# The properties header, under the menu bar: its title in light text, and the pane open below it.
until_true '[ "$(text_pixels "240x18+20+107")" -gt 40 ]' 20 || fail "the properties header has no title"

# Each menu opens a list under its title on a click; a click on the canvas closes it again.
below="300x330+0+104"
xdotool mousemove 800 500
until_true "settled $below" 20 || fail "the editor does not settle"
cp "$work/settle-b.png" "$work/closed.png"
list_shown() { settled "$below" && ! same "$work/settle-b.png" "$work/closed.png"; }
list_gone() { settled "$below" && same "$work/settle-b.png" "$work/closed.png"; }
open_menu() {
    local attempt
    for attempt in 1 2 3; do
        click "$1" 91
        until_true list_shown 10 && return 0
    done
    return 1
}
for entry in "File 15" "Edit 57" "View 102" "Help 148"; do
    set -- $entry
    open_menu "$2" || fail "the $1 menu does not open"
    cp "$work/settle-b.png" "$work/menu-$1.png"
    if [ "$1" = Help ]; then
        # Help > Control: the pointer on the row opens the list of keys beside it, a row for each of its 11 actions.
        beside="600x420+0+104"
        shot "$work/control-before.png" "$beside"
        xdotool mousemove 150 116 sleep 0.2 mousemove 160 117
        until_true "settled $beside && [ \"\$(changed_height \"$work/control-before.png\" \"$work/settle-b.png\")\" -gt 120 ]" 15 ||
            fail "Help > Control does not list the keys (a list $(changed_height "$work/control-before.png" "$work/settle-b.png") pixels high)"
        cp "$work/settle-b.png" "$work/control.png"
    fi
    click 800 500
    until_true list_gone 15 || fail "the $1 menu does not close"
done

# The editor's close button, then Ctrl+Q: the view shows again where the editor's canvas was.
shot "$work/canvas-open.png" "$canvas"
close_fsm_editor "settled $canvas && ! same \"$work/settle-b.png\" \"$work/canvas-open.png\"" ||
    fail "the close button did not close the editor"
xdotool mousemove 640 300 key ctrl+q
wait_for_exit "$pid" 60
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "opens-the-state-machine-menus: passed"
