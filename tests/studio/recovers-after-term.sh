#!/usr/bin/env bash
# Work a program ended from outside kept, driven as a user under openbox (1280x800): $1 is the studio. The user
# signs in, saves the new project as kept.vlproj, adds a layer to its stage (the stage row's "New Layer" button),
# so that the title shows "*", and the program gets SIGTERM: it ends with status 0 and keeps the work in its
# private data folder (mode 0600). At the next start the editor offers "Recover unsaved work from <time>?";
# Recover opens the kept project, changed ("*"), and Ctrl+S saves it to its own path, where jq finds the new
# layer. Then another unsaved layer, SIGTERM again, and at the next start Discard: no recovery file stays, and
# the new project shows. Every wait polls the log, the windows or the screen.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
session_work
start_studio "$exe"
project="$work/kept.vlproj"
kept="$XDG_DATA_HOME/velmora/recovery.vlproj"

layers() { jq '.stages[0].layers | length' "$project"; }
named() { jq --arg name "$1" '[.stages[0].layers[] | select(.name == $name)] | length' "$project"; }
# The stage row's "New Layer" button, then the name $1 in its box and Confirm.
new_layer() {
    xdotool mousemove "$new_layer_x" "$new_layer_y" sleep 0.5
    click "$new_layer_x" "$new_layer_y"
    until_true "settled $offer && ! same \"$work/settle-b.png\" \"$work/no-box.png\"" 20 || fail "no New Layer box"
    click 640 416
    xdotool type --delay 90 "$1"
    click 720 450
}
# Ends the running studio with SIGTERM and waits for its exit.
terminate() {
    kill -TERM "$pid"
    wait_for_exit "$pid" 60
    pid=""
    [ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
}
# Starts the studio again on the same settings; the session signs in by itself.
restart() {
    log="$work/log-$1"
    "$exe" >"$log" 2>&1 &
    pid=$!
    [ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear again"
    wait_for_line "ScreenLayouts -> mode : 0" 60 "$log" ||
        sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
        fail "no editor after the restart"
    wait_for_line "OfferRecovery() -> offers : $project" 60 "$log" || fail "the kept work was not offered"
    # The offer's question, white text across the box's first line, once the box shows.
    until_true 'shot "$work/question.png" "300x14+480+389" &&
        [ "$(convert "$work/question.png" -fx "(r > 0.75 && g > 0.75 && b > 0.75) ? 1 : 0" \
            -format "%[fx:int(mean*w*h)]" info:)" -gt 150 ]' 60 || fail "the offer does not show"
    until_true "settled $offer" 30 || fail "the offer does not settle"
}
offer="330x110+476+358"
new_layer_x=208
new_layer_y=130
recover_x=558
recover_y=443
discard_x=720
discard_y=443

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
save_as "$project"
[ -n "$(wait_for_window "Velmora - kept.vlproj" 30)" ] || fail "the saved project's title did not show"
saved=$(layers)
shot "$work/no-box.png" "$offer"
new_layer "Unsaved Layer"
[ -n "$(wait_for_window "\*Velmora - kept.vlproj" 30)" ] || fail "the title does not mark the new layer as unsaved"
terminate
grep -q "unsaved work kept for recovery : $project" "$log" || fail "the unsaved work was not kept"
[ "$(stat -c %a "$kept" 2>/dev/null)" = 600 ] || fail "no private recovery file ($(ls -l "$kept" 2>&1))"
[ "$(layers)" -eq "$saved" ] || fail "the project file changed without a save"

restart 2
import -window root "$work/offer.png"
click "$recover_x" "$recover_y"
wait_for_line "Loader::RecoverProject() -> $project" 30 "$log" || fail "Recover did not open the kept project"
[ -n "$(wait_for_window "\*Velmora - kept.vlproj" 30)" ] || fail "the recovered project is not marked changed"
[ ! -e "$kept" ] || fail "the recovery file stays after Recover"
xdotool mousemove 640 300
chord s
wait_for_line "Saver::Save() -> $project" 30 "$log" || fail "Ctrl+S did not save the recovered project to its path"
[ "$(layers)" -eq $((saved + 1)) ] || fail "the saved file has $(layers) layers, not $((saved + 1))"
[ "$(named "Unsaved Layer")" -eq 1 ] || fail "the saved file has no layer \"Unsaved Layer\""
[ -n "$(wait_for_window "Velmora - kept.vlproj" 30)" ] || fail "the saved project still shows as changed"

shot "$work/no-box.png" "$offer"
new_layer "Second Layer"
[ -n "$(wait_for_window "\*Velmora - kept.vlproj" 30)" ] || fail "the second new layer is not marked unsaved"
terminate
[ -e "$kept" ] || fail "the second unsaved work was not kept"
restart 3
click "$discard_x" "$discard_y"
wait_for_line "PopupRecoverWork::onClose() -> discarded" 30 "$log" || fail "Discard was not taken"
[ ! -e "$kept" ] || fail "the recovery file stays after Discard"
[ -n "$(wait_for_window "Velmora - New Project" 10)" ] || fail "Discard did not leave the new project"
[ "$(layers)" -eq $((saved + 1)) ] && [ "$(named "Second Layer")" -eq 0 ] || fail "Discard changed the project file"
xdotool mousemove 640 300
chord q
wait_for_exit "$pid" 60
pid=""
[ "$status" -eq 0 ] || fail "Ctrl+Q on the new project ended with status $status"
echo "recovers-after-term: the kept layer was recovered and saved; Discard left no recovery file"
