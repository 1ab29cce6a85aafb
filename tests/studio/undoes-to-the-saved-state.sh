#!/usr/bin/env bash
# Undo back to the saved state clears the title's "*", driven as a user under openbox (1280x800): $1 is the
# studio, $2 the case. The user signs in, saves the new project, makes an edit and saves it with Ctrl+S, makes
# another edit, and undoes it with Ctrl+Z: the title must lose its "*"; Ctrl+Y must set it again. Each edit gives
# its objects new ids, which the undo does not take back.
#   layer  the edits are new layers, made with the stage row's "New Layer" button; after a last Ctrl+Z, Ctrl+Q
#          ends the studio without asking, and the file holds the first layer only
#   fsm    the first edit is a new state machine, the second a state added with Z in the state-machine editor,
#          undone and redone there
# The title is read with xdotool once the undo is drawn; every wait polls the log, the windows or the screen.
set -u
exe="$1"
case_name="$2"
source "$(dirname "$0")/studio-display.sh"
session_work
start_studio "$exe"
project="$work/undone.vlproj"
saved_title="Velmora - undone.vlproj"
title() { xdotool getwindowname "$main" 2>/dev/null; }
# Waits up to $2 seconds (20 unless told) for the title $1, read from the main window.
title_is() {
    wanted_title="$1"
    until_true '[ "$(title)" = "$wanted_title" ]' "${2:-20}"
}
marks() { grep -c "UnsavedWork::showMark() -> title : $1" "$log"; }
# Ctrl+Z or Ctrl+Y ($1) with the pointer at ($2, $3); waits until the region $4 is drawn anew and settles.
undo_key() {
    xdotool mousemove "$2" "$3"
    until_true "settled $4" 20 || fail "the screen does not settle before Ctrl+$1"
    cp "$work/settle-b.png" "$work/before-$1.png"
    chord "$1"
    until_true "settled $4 && ! same \"$work/settle-b.png\" \"$work/before-$1.png\"" 30 ||
        fail "Ctrl+$1 changed nothing on the screen"
}
# The stage row's "New Layer" button, the name $1 over the box's whole field, and Confirm.
new_layer() {
    local box="330x110+476+358"
    shot "$work/no-box.png" "$box"
    xdotool mousemove 208 130 sleep 0.5
    click 208 130
    until_true "settled $box && ! same \"$work/settle-b.png\" \"$work/no-box.png\"" 20 || fail "no New Layer box"
    click 640 416
    xdotool key ctrl+a
    xdotool type --delay 90 "$1"
    click 720 450
    title_is "*$saved_title" 30 || fail "the title does not mark the new layer $1 (it reads \"$(title)\")"
}
saved_by_ctrl_s() {
    local before
    before=$(grep -c "Saver::Save() -> $project" "$log")
    xdotool mousemove 640 300
    chord s
    until_true '[ "$(grep -c "Saver::Save() -> $project" "$log")" -gt "$before" ]' 30 || fail "Ctrl+S did not save"
    title_is "$saved_title" 30 || fail "the title still marks the saved project (it reads \"$(title)\")"
}
# After the undo's screen: the title clear, as the rule's log line says; after the redo's: marked again.
undone() {
    title_is "$saved_title" 20 || fail "the undo back to the saved state left \"$(title)\""
    [ "$(marks clear)" -gt "$1" ] || fail "the log does not say the title was cleared"
}
redone() {
    title_is "*$saved_title" 20 || fail "the redo left \"$(title)\""
}

main=$(wait_for_window "Velmora - New Project")
[ -n "$main" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 30 || fail "the screen does not settle"
save_as "$project"
title_is "$saved_title" 30 || fail "the saved project's title did not show"

case "$case_name" in
layer)
    rows="240x420+5+140"
    new_layer "First"
    saved_by_ctrl_s
    new_layer "Second"
    cleared=$(marks clear)
    undo_key z 640 300 "$rows"
    undone "$cleared"
    undo_key y 640 300 "$rows"
    redone
    cleared=$(marks clear)
    undo_key z 640 300 "$rows"
    undone "$cleared"
    # The question agrees with the title: nothing to ask.
    xdotool mousemove 640 300
    chord q
    wait_for_exit "$pid" 60
    pid=""
    [ "$status" -eq 0 ] || fail "Ctrl+Q ended with status $status"
    grep -q "AskUnsavedWork() -> asks before : Quit" "$log" && fail "Ctrl+Q asked about a project equal to its file"
    jq -e '[.stages[].layers[].name] | index("First") != null and index("Second") == null' "$project" >/dev/null ||
        fail "the file does not hold the first layer alone"
    ;;
fsm)
    canvas="600x380+300+130"
    until_true "settled $canvas" 30 || fail "the view does not settle"
    cp "$work/settle-b.png" "$work/no-editor.png"
    open_fsm_editor || fail "the state-machine editor did not open"
    until_true "settled $canvas && ! same \"$work/settle-b.png\" \"$work/no-editor.png\"" 30 ||
        fail "the state-machine editor does not cover the view"
    # The empty canvas's "Create New FSM" button, then the box's name field, a name and Confirm.
    box="330x170+476+325"
    shot "$work/no-box.png" "$box"
    click 397 131
    until_true "settled $box && ! same \"$work/settle-b.png\" \"$work/no-box.png\"" 20 || fail "no Create New FSM box"
    cp "$work/settle-b.png" "$work/box.png"
    click 640 388
    xdotool type --delay 90 "Door"
    click 720 477
    until_true "settled $box && ! same \"$work/settle-b.png\" \"$work/box.png\"" 20 || fail "the box did not close"
    title_is "*$saved_title" 30 || fail "the title does not mark the new machine"
    # The main shortcuts do not reach the program while the editor's window has the keys: closed for Ctrl+S.
    shot "$work/editor.png" "$canvas"
    close_fsm_editor "settled $canvas && ! same \"$work/settle-b.png\" \"$work/editor.png\"" ||
        fail "the close button did not close the editor"
    saved_by_ctrl_s
    jq -e '[.. | objects | select(has("FSMs")) | .FSMs[] | select(.name == "Door")] | length == 1' "$project" \
        >/dev/null || fail "the saved project does not hold the machine"
    open_fsm_editor || fail "the state-machine editor did not open again"
    # A click on the canvas gives it the keys; Z adds a state where the pointer is.
    nodes="560x560+600+180"
    click 1100 700
    until_true "settled $nodes" 20 || fail "the canvas does not settle"
    cp "$work/settle-b.png" "$work/no-state.png"
    xdotool mousemove 700 400 sleep 0.3 keydown z sleep 0.2 keyup z
    until_true "settled $nodes && ! same \"$work/settle-b.png\" \"$work/no-state.png\"" 30 || fail "Z added no state"
    title_is "*$saved_title" 30 || fail "the title does not mark the new state"
    cleared=$(marks clear)
    undo_key z 1100 700 "$nodes"
    undone "$cleared"
    undo_key y 1100 700 "$nodes"
    redone
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "undoes-to-the-saved-state ($case_name): passed"
