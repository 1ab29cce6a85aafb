#!/usr/bin/env bash
# Drives the studio as a member of the organisation under openbox (1280x800), against an AR server of the session's
# own: saves a new project, imports the GLB model $2 copied beside the project's folder (outside it) and drops it
# into the view, then uploads through Sync > Upload Project. The form names the file that cannot travel; the
# snapshot is made with the project file (the server's copy equals it) and the result is the success toast, which
# names the file left out, never the warning of failed files. Screenshots stay in the work folder when a check
# fails.
set -u
exe="$1"
model="$2"
source "$(dirname "$0")/studio-display.sh"
export VELMORA_MEMBER_DOMAIN=example.org AR_SERVER_OPTIONS="--member-domain example.org"
session_work
server_log="$work/ar-server.out"
start_studio "$exe"

count() { grep -c "$1" "$2" 2>/dev/null; }
# The toasts' corner of the screen: a toast grows up and to the left from the bottom right, above the status bar.
corner="440x200+840+580"
# The toast's panel in the corner's shot $1 as "red green blue height": the commonest colour of its lower right
# part, which its text crosses only here and there, and how many rows a column near its right edge spans in that
# colour.
toast_panel() {
    local r g b
    read -r r g b < <(convert "$work/$1" -crop 60x20+350+170 +repage -depth 8 -format %c histogram:info:- 2>/dev/null |
        sort -rn | head -1 | sed -E 's/^[^(]*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/' |
        awk '{ printf "%d %d %d\n", $1, $2, $3 }')
    local rows
    rows=$(convert "$work/$1" -crop 1x200+405+0 +repage -depth 8 txt:- 2>/dev/null |
        awk -v c="(${r:-0},${g:-0},${b:-0})" \
            'index($0, c) { y = substr($1, 3) + 0; if (first == "") first = y; last = y }
             END { print (first == "" ? 0 : last - first + 1) }')
    echo "${r:-0} ${g:-0} ${b:-0} ${rows:-0}"
}
# The success toast in the shot $1 once it shows: on a loaded machine its frame can come well after the log's
# line. It shows for 3 s, fading in and out over 0.15 s: the corner is shot as fast as it can be, and a toast
# counts once two shots in a row agree on its colour and height (not in the middle of a fade); then `toast` holds
# "red green blue height".
success_toast_shot() {
    local end=$((SECONDS + 30)) last="" now
    while [ "$SECONDS" -lt "$end" ]; do
        shot "$work/$1" "$corner"
        now=$(toast_panel "$1")
        read -r tr tg tb th <<<"$now"
        if [ "$tg" -gt 90 ] && [ "$tr" -lt 40 ] && [ "$now" = "$last" ]; then
            toast="$now"
            return 0
        fi
        last="$now"
    done
    fail "no success toast shows (last: $last)"
}

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 700
mkdir -p "$work/p" "$work/elsewhere"
save_as "$work/p/Mall.vlproj"
cp "$model" "$work/elsewhere/far.glb"
inspector="240x60+1033+88"
xdotool mousemove 640 400
until_true "settled 380x80+640+595" 30 || fail "the asset window does not settle"
shot "$work/inspector-before.png" "$inspector"
# The model goes into the view, so that the AR expansion lists it, as "../elsewhere/far.glb", when it saves.
import_and_place "$work/elsewhere/far.glb" 727 634
until_true "shot \"$work/inspector.png\" $inspector && ! same \"$work/inspector.png\" \"$work/inspector-before.png\"" 30 ||
    fail "the dropped model is not placed"
xdotool mousemove 640 700

# Sync > Upload Project: the form warns of the file outside the folder; Submit.
sync_entry 72 360x24+400+472
until_true 'settled 500x240+390+300' 20 || fail "the popup does not settle"
shot "$work/upload-form.png" 500x240+390+300
# Its buttons under the warning's line.
click 673 484
wait_for_line "PopupUploadProject::render() -> uploaded, snapshot : " 60 "$log" ||
    fail "the upload was not told as a success"
wait_for_line "PopupUploadProject::render() -> left out : $work/elsewhere/far.glb" 5 "$log" ||
    fail "the file outside the folder was not named"
[ "$(count "PopupUploadProject::render() -> files failed" "$log")" = "0" ] || fail "a file was told as failed"
success_toast_shot upload-toast.png
read -r red green blue height <<<"$toast"
# Title, snapshot and the named file (its long path wraps): well over the two lines (some 60 rows) of a plain
# success.
[ "$height" -gt 80 ] || fail "the success toast does not name the file left out (its panel is $height rows high)"

snapshot=$(sed -n 's/.*PopupUploadProject::render() -> uploaded, snapshot : \([0-9a-f]*\).*/\1/p' "$log" | tail -1)
[ -n "$snapshot" ] || fail "no snapshot id"
# The indicator models the studio puts beside a saved project, in the default configuration's order.
indicators=(Contents/Indicator/TurnSpot_G_Front.glb Contents/Indicator/TurnSpot_G_Rear.glb
    Contents/Indicator/TurnSpot_L.glb Contents/Indicator/TurnSpot_R.glb Contents/Indicator/TurnSpot_S.glb
    Contents/Indicator/TurnSpot_Up.glb Contents/Indicator/TurnSpot_Down.glb Contents/Indicator/TurnSpot_Destination.glb
    Contents/Indicator/Indoor/Route_Arrow.glb Contents/Indicator/Indoor/Route_Branch.glb
    Contents/Indicator/Indoor/Arrow_Left.glb Contents/Indicator/Indoor/Destination.glb
    Contents/Indicator/NextStep_Arrow.glb Contents/Indicator/NextStep_Dot.glb Contents/Indicator/NextStep_Text.glb)
[ "$(jq -r '.assets[].path' "$work/p/Mall.download.asset" | tr '\n' ' ')" = "Mall.vlproj ../elsewhere/far.glb ${indicators[*]} " ] ||
    fail "the saved download list does not name the project, the model outside its folder and the indicator models"
[ "$(count "asset/upload 200" "$server_log")" = "16" ] ||
    fail "the project file and the indicator models alone should have been uploaded"
for stored in "$work"/ar-server-files/*; do
    cmp -s "$work/p/Mall.vlproj" "$stored" && held=1
    cmp -s "$work/elsewhere/far.glb" "$stored" && fail "the file outside the folder reached the server"
done
[ "${held:-0}" = 1 ] || fail "the server holds no copy of the project file"

chord q
wait_for_exit "$pid" 30
[ "$status" -eq 0 ] || fail "the studio ended with status $status"
pid=""
echo "uploaded without the file outside the folder, told as a success that names it"
