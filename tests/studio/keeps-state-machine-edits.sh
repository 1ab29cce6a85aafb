#!/usr/bin/env bash
# Drives the state-machine editor as a user under openbox (1280x800), with the keys and the pointer only: signs in,
# opens Window > VisualFSM Editor, creates the machine "door" and adds a state with Z. Then:
#   - File > Save As (GTK's dialog) saves the project; Z in the editor adds a second state (the keys are the
#     editor's again after the dialog);
#   - the first state dragged fast by its title bar, the button let go past where the node was, keeps its new place
#     in the saved file; one Ctrl+Z takes it back to where it was, Ctrl+Y brings it again;
#   - the Quit box (the window manager's close) cancelled, Ctrl+Z takes back a state added before it;
#   - the project opened again keeps the new place (saved as a second file from there).
# Each state of the machine is read from the saved files with jq. The editor's close button and Ctrl+Q end the
# program with status 0. Screenshots stay in the work folder when a check fails. Every wait polls the log or the
# screen.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
session_work
start_studio "$exe"
project="$work/door.vlproj"
again="$work/door-again.vlproj"

# The door machine's states in the saved file $1, as "id x y" lines.
door_states() {
    jq -r '.appendices[] | .fsm? // empty | .FSMs[] | select(.name == "door") | .states[] |
        "\(.id) \(.position[0] | round) \(.position[1] | round)"' "$1" 2>/dev/null
}
# The saved place of state $2 in the file $1, as "x y".
place_of() { door_states "$1" | awk -v id="$2" '$1 == id { print $2, $3 }'; }
# Whether a node's grey title bar is drawn with its top-left corner at ($1, $2).
node_at() {
    shot "$work/node.png" "100x16+$(($1 + 6))+$(($2 + 6))" &&
        [ "$(convert "$work/node.png" -fx "(r>0.33 && r<0.52 && abs(r-g)<0.03 && abs(g-b)<0.03) ? 1 : 0" \
            -format "%[fx:int(mean*w*h)]" info:)" -gt 700 ]
}
# The main menu's File entry at height $1 (Open 117, Save 190, Save as.. 220): the menu shows before the entry is
# clicked, and a click made on a slow frame can go unseen, then both are clicked again.
file_menu() {
    local attempt menu="170x300+66+55"
    for attempt in 1 2 3; do
        until_true "settled $menu" 20 || return 1
        cp "$work/settle-b.png" "$work/menu-closed.png"
        click 89 37
        until_true "settled $menu && ! same \"$work/settle-b.png\" \"$work/menu-closed.png\"" 10 || continue
        click 90 "$1"
        return 0
    done
    return 1
}
# File > Save, until the studio says it has written the project once more.
save() {
    local before attempt
    before=$(grep -c "Saver::Save() -> $project" "$log")
    for attempt in 1 2; do
        file_menu 190 || fail "the File menu did not open"
        until_true '[ "$(grep -c "Saver::Save() -> $project" "$log")" -gt "$before" ]' 15 && return 0
    done
    fail "File > Save did not save $project"
}
# File > Save As into the new file $1, through GTK's dialog.
save_as_from_menu() {
    file_menu 220 || fail "the File menu did not open"
    [ -n "$(wait_for_window "Save Project As.." 30)" ] || fail "no \"Save Project As..\" dialog"
    xdotool windowactivate --sync "$(wait_for_window "Save Project As.." 5)" 2>/dev/null
    xdotool key ctrl+a
    xdotool type --delay 90 "$1"
    confirm_dialog "Save Project As.."
    wait_for_line "Saver::Save() -> $1" 30 "$log" || fail "the project was not saved as $1"
}
# A key of the editor's, pressed with the pointer at ($2, $3) on the canvas.
editor_key() { xdotool mousemove "$2" "$3" sleep 0.3 keydown "$1" sleep 0.2 keyup "$1" sleep 0.3; }
editor_chord() { xdotool mousemove "$2" "$3" sleep 0.3 keydown ctrl sleep 0.1 keydown "$1" sleep 0.2 keyup "$1" sleep 0.1 keyup ctrl sleep 0.3; }

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 700
open_fsm_editor || fail "the editor did not open"

# Create New FSM, named "door" in its box; the canvas shows its grid then.
canvas="600x300+400+300"
until_true "settled $canvas" 30 || fail "the editor does not settle"
cp "$work/settle-b.png" "$work/empty.png"
click 397 131
until_true "settled 330x170+475+325 && ! same \"$work/settle-b.png\" \"$work/empty.png\"" 15 ||
    fail "the Create New FSM box did not open"
click 640 389
xdotool type --delay 90 "door"
click 720 477
until_true "settled $canvas && ! same \"$work/settle-b.png\" \"$work/empty.png\"" 15 ||
    fail "the new machine's canvas did not show"

# Z adds a state at the pointer; Save As writes it.
editor_key z 700 300
until_true "node_at 700 300" 10 || fail "Z did not add a state"
save_as_from_menu "$project"
[ "$(door_states "$project" | wc -l)" -eq 1 ] || fail "the saved machine does not hold the state ($(door_states "$project"))"
read -r first _ _ < <(door_states "$project")
read -r x0 y0 < <(place_of "$project" "$first")
# The canvas's origin on the screen: the state's node is where the pointer was.
ox=$((700 - x0))
oy=$((300 - y0))

# After the dialog, Z is the editor's again.
editor_key z 450 560
until_true "node_at 450 560" 10 || fail "Z added no state after Save As"
save
[ "$(door_states "$project" | wc -l)" -eq 2 ] || fail "the second state was not saved ($(door_states "$project"))"

# A fast drag of the first state by its title bar: two long moves and the release read together by a slow frame,
# the pointer let go some 300 pixels from where the node was.
xdotool mousemove 750 312 sleep 0.4 mousedown 1 sleep 0.4 mousemove 850 352 mousemove 1050 432 mouseup 1
until_true "node_at 1000 420" 10 || fail "the dragged node is not under the pointer"
save
[ "$(place_of "$project" "$first")" = "$((x0 + 300)) $((y0 + 120))" ] ||
    fail "the fast drag's new place was not saved (at $(place_of "$project" "$first"), moved from $x0 $y0)"
editor_chord z 640 650
until_true "node_at 700 300" 10 || fail "Ctrl+Z did not take the move back"
save
[ "$(place_of "$project" "$first")" = "$x0 $y0" ] ||
    fail "one Ctrl+Z did not take the move back (at $(place_of "$project" "$first"), from $x0 $y0)"
editor_chord y 640 650
until_true "node_at 1000 420" 10 || fail "Ctrl+Y did not make the move again"
save
[ "$(place_of "$project" "$first")" = "$((x0 + 300)) $((y0 + 120))" ] || fail "the move made again was not saved"

# A third state, then the window manager's close: the Quit box asks, Cancel keeps the studio, and Ctrl+Z takes the
# state back.
editor_key z 820 600
until_true "node_at 820 600" 10 || fail "Z did not add a third state"
asked=$(grep -c "AskUnsavedWork() -> asks before : Quit" "$log")
xdotool key alt+F4
until_true '[ "$(grep -c "AskUnsavedWork() -> asks before : Quit" "$log")" -gt "$asked" ]' 30 ||
    fail "the window manager's close did not ask"
box="330x90+475+370"
until_true "settled $box" 15 || fail "the Quit box does not settle"
cp "$work/settle-b.png" "$work/quit-box.png"
click 748 434
until_true "settled $box && ! same \"$work/settle-b.png\" \"$work/quit-box.png\"" 15 || fail "Cancel did not close the Quit box"
until_true "node_at 820 600" 10 || fail "the third state is gone after the Quit box"
editor_chord z 640 650
until_true "! node_at 820 600" 10 || fail "Ctrl+Z after the cancelled Quit box did not take the state back"
save
[ "$(door_states "$project" | wc -l)" -eq 2 ] || fail "the state Ctrl+Z took back is still saved"

# The project opened again holds the state's new place, as a save from there shows.
file_menu 117 || fail "the File menu did not open"
choose_file "$project" "Open Project"
wait_for_line "Loader::OpenProject() -> $project" 30 "$log" || fail "the project did not open again"
save_as_from_menu "$again"
[ "$(place_of "$again" "$first")" = "$((x0 + 300)) $((y0 + 120))" ] ||
    fail "the reopened project lost the state's new place (at $(place_of "$again" "$first"))"

# The editor may still be open over the reopened project; the main shortcuts reach the program only once it is
# closed. The studio redraws after the dialog over several slow frames, so its corner is watched for a while, not
# read once.
if until_true fsm_editor_drawn 15; then
    close_fsm_editor fsm_editor_closed || fail "the editor did not close"
fi
quit_discarding
echo "keeps-state-machine-edits: passed"
