#!/usr/bin/env bash
# Work a program ended from outside kept, driven as a user under openbox (1280x800): $1 is the studio. The user
# signs in, saves the new project as kept.vlproj, adds a layer to its stage (the stage row's "New Layer" button),
# so that the title shows "*", and the program gets SIGTERM: it ends with status 0 and keeps the work in its
# private data folder (mode 0600). At the next start the editor offers "Recover unsaved work from <time>?", and
# Return takes its default, Recover: the kept project opens, changed ("*"), and Ctrl+S saves it to its own path,
# where jq finds the new layer. Then another unsaved layer, SIGTERM again, and at the next start Discard: no
# recovery file stays, and the new project shows. Last, a recovery file larger than the machine's memory: the
# studio says so in a warning toast and its log, offers nothing, keeps the file, and goes on as an empty editor
# that quits cleanly. Every wait polls the log, the windows or the screen.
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
start_again() {
    log="$work/log-$1"
    "$exe" >"$log" 2>&1 &
    pid=$!
    [ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear again"
    wait_for_line "ScreenLayouts -> mode : 0" 60 "$log" ||
        sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
        fail "no editor after the restart"
}
# Starts again and waits for the offer of the kept work.
restart() {
    start_again "$1"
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
# Return, with the pointer away from the box: the default answer keeps the work.
xdotool mousemove 640 300 sleep 0.3 keydown Return sleep 0.2 keyup Return
wait_for_line "Loader::RecoverProject() -> $project" 30 "$log" || fail "Return did not recover the kept project"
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

# A recovery file larger than any this studio could have written (it holds a project's whole text in memory before
# it writes one): sparse, twice the machine's memory and swap, and above the 64 GiB that a build reading it whole
# would take, so that such a build refuses it too rather than exhausting the machine.
memory=$(awk '/^(MemTotal|SwapTotal):/ { kb += $2 } END { printf "%d", kb * 1024 }' /proc/meminfo)
huge=$((2 * memory > (65 << 30) ? 2 * memory : (65 << 30)))
printf '{"path":"%s","time":1700000000}\n{}' "$project" >"$kept"
chmod 600 "$kept"
truncate -s "$huge" "$kept"
start_again 4
wait_for_line "RecoveryFile::read() -> larger than any work this studio keeps, not read : $huge bytes" 60 "$log" ||
    fail "the large recovery file was not refused"
# The warning toast's dark yellow box, alone at the bottom right or over the sign-in's: the editor's first frames
# leave it only a second or two on the screen, so only that corner is taken, and its mean colour read.
toast_is_yellow() {
    shot "$work/toast.png" "300x180+950+600"
    convert "$work/toast.png" -scale '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: |
        awk '{ exit !($1 > $3 + 15 && $2 > $3 + 15) }'
}
until_true toast_is_yellow 30 || fail "no warning toast for the large recovery file"
grep -q "OfferRecovery() -> offers" "$log" && fail "the large recovery file was offered"
[ "$(stat -c %s "$kept")" = "$huge" ] || fail "the refused recovery file did not stay as it was"
peak=$(awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status")
[ "$peak" -lt 1024 ] || fail "the studio peaked at $peak MiB after refusing the file"
[ -n "$(wait_for_window "Velmora - New Project" 10)" ] || fail "the editor does not show the new project"
xdotool mousemove 640 300
chord q
wait_for_exit "$pid" 60
pid=""
[ "$status" -eq 0 ] || fail "Ctrl+Q after the refusal ended with status $status"
echo "recovers-after-term: Return recovered the kept layer, which saved; Discard left no recovery file;" \
    "a recovery file of $huge bytes was refused with a toast (peak $peak MiB)"
