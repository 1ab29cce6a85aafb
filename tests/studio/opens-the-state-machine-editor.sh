#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in and opens Window > VisualFSM Editor on the new
# project, whose AR settings hold an empty state-machine project: the editor comes up in front of the docked
# windows with nothing on its canvas, and its close button takes it away. Then it opens a project file whose AR
# appendix holds state machines, and the editor opens on them: the canvas shows the "Door" machine, its initial
# state's title bar green. Closing the editor and Ctrl+Q end the program with status 0. Screenshots stay in the
# work folder when a check fails. Every wait polls the log or the screen.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
data="$(cd "$(dirname "$0")/../data" && pwd)"
session_work
start_studio "$exe"

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 700

# The editor's canvas covers the perspective view when it is open (the message window below changes with the log).
canvas="600x380+300+130"
# Pixels of the initial state's green title bar in the canvas.
green() {
    shot "$work/canvas.png" "$canvas" &&
        convert "$work/canvas.png" -fx "(g>0.55 && r<0.45 && b<0.25) ? 1 : 0" -format "%[fx:int(mean*w*h)]" info:
}
drawn() {
    shot "$work/drawn.png" "$canvas" &&
        awk "BEGIN { exit !($(convert "$work/drawn.png" -format "%[fx:mean]" info:) > 0.08) }"
}
until_true drawn 60 || fail "the view shows nothing"
# Gone when its close button is and the canvas shows something else than the open editor (on a slow build the view
# can still be drawing its first frames when the editor opens, so the view before is no measure).
editor_gone() { fsm_editor_closed && settled "$canvas" && ! same "$work/settle-b.png" "$work/editor.png"; }

open_fsm_editor || fail "the editor did not open on the new project"
until_true "settled $canvas" 30 || fail "the editor does not settle"
cp "$work/settle-b.png" "$work/editor.png"
[ "$(green)" -lt 50 ] || fail "the new project's editor shows a machine"
close_fsm_editor editor_gone || fail "the close button did not close the editor"

# A project whose AR appendix carries the showcase machines.
project="$work/machines.vlproj"
/usr/bin/python3 - "$data/route/two-floors.vlproj" "$data/visualfsm/showcase-v4.json" "$project" <<'EOF'
import json, sys
document = json.load(open(sys.argv[1]))
document["appendices"][0]["fsm"] = json.load(open(sys.argv[2]))
json.dump(document, open(sys.argv[3], "w"), indent=4)
EOF
chord o
choose_file "$project" "Open Project"
wait_for_line "Loader::OpenProject() -> $project" 30 "$log" || fail "the project did not open"
[ -n "$(wait_for_window "Velmora - machines.vlproj" 30)" ] || fail "the opened project's title did not show"

open_fsm_editor || fail "the editor did not open on the project"
until_true '[ "$(green)" -gt 1000 ]' 30 || fail "the editor did not show the project's machine"
close_fsm_editor 'settled 1280x800+0+0 && [ "$(green)" -lt 50 ]' || fail "the editor did not close"

xdotool mousemove 640 300 key ctrl+q
wait_for_exit "$pid" 60
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "opens-the-state-machine-editor: passed"
