#!/usr/bin/env bash
# Drives the studio as a member of the organisation under openbox (1280x800), against an AR server of the session's
# own: saves the new project, imports the GLB model $2 from the project's folder and drops it into the view, uploads
# it through Sync > Upload Project (its save writes the download list of the project, the model and the studio's 15
# indicator models, which it puts into the folder, with no warning; the server's copies equal the files, the saved
# project holds the snapshot's id),
# downloads the snapshot through Sync > Download Project into a folder chosen in GTK's folder picker (the copies
# equal the files and the copy opens), downloads it again over the open copy with "Replace Current Project" (only the
# file the copy's list shows changed is fetched), and uploads the copy with the model's file gone: the snapshot is
# made without it, and the success names it. Screenshots stay in the work folder when a check fails.
set -u
exe="$1"
model="$2"
source "$(dirname "$0")/studio-display.sh"
export VELMORA_MEMBER_DOMAIN=example.org AR_SERVER_OPTIONS="--member-domain example.org"
session_work
server_log="$work/ar-server.out"
start_studio "$exe"

count() { grep -c "$1" "$2" 2>/dev/null; }
# Sync's entry at height $1, until its popup's buttons show.
sync_menu() { sync_entry "$1" 360x24+400+461; }
# The popup's form, once it stands still, into $1.
popup_ready() {
    until_true 'settled 500x170+390+330' 20 || fail "the popup does not settle"
    shot "$work/$1" 500x170+390+330
}
# The listing of the files named in $2.. in the folder $1, as the AR expansion's saver writes it.
write_list() {
    /usr/bin/python3 - "$@" <<'EOF'
import json, sys, zlib
folder, names = sys.argv[1], sys.argv[2:]
assets = []
for name in names:
    data = open(folder + "/" + name, "rb").read()
    assets.append({"checksum": zlib.crc32(data), "path": name, "size": len(data)})
open(folder + "/Mall.download.asset", "w").write(json.dumps({"assets": assets}, indent=4, ensure_ascii=False))
EOF
}
# Whether every entry of the download list in the folder $1 has its file's CRC-32 (zlib's) and size.
listed_as_they_are() {
    /usr/bin/python3 - "$1" <<'EOF'
import json, sys, zlib
folder = sys.argv[1]
for entry in json.load(open(folder + "/Mall.download.asset"))["assets"]:
    data = open(folder + "/" + entry["path"], "rb").read()
    if entry["checksum"] != zlib.crc32(data) or entry["size"] != len(data):
        sys.exit("%s: %s" % (entry["path"], entry))
EOF
}
# The model files of the default indicator configuration, in its order.
indicators=(Contents/Indicator/TurnSpot_G_Front.glb Contents/Indicator/TurnSpot_G_Rear.glb
    Contents/Indicator/TurnSpot_L.glb Contents/Indicator/TurnSpot_R.glb Contents/Indicator/TurnSpot_S.glb
    Contents/Indicator/TurnSpot_Up.glb Contents/Indicator/TurnSpot_Down.glb Contents/Indicator/TurnSpot_Destination.glb
    Contents/Indicator/Indoor/Route_Arrow.glb Contents/Indicator/Indoor/Route_Branch.glb
    Contents/Indicator/Indoor/Arrow_Left.glb Contents/Indicator/Indoor/Destination.glb
    Contents/Indicator/NextStep_Arrow.glb Contents/Indicator/NextStep_Dot.glb Contents/Indicator/NextStep_Text.glb)
# Whether the server keeps a file equal to $1.
held() {
    local stored
    for stored in "$work"/ar-server-files/*; do
        cmp -s "$1" "$stored" && return 0
    done
    return 1
}

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 700

# The project with a model in its view: the AR expansion lists the project and the model whenever it saves.
read -r vx vy vw vh < <(grep -o "ScreenLayouts -> mode : 0, views : 0:([^)]*)" "$log" | tail -1 |
    sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
[ -n "${vh:-}" ] || fail "no rectangle of the perspective view"
cx=$((vx + vw / 2))
cy=$((800 - vy - vh / 2))
assets="370x160+645+598"
inspector="240x60+1033+88"
mkdir -p "$work/p/models" "$work/copy"
save_as "$work/p/Mall.vlproj"
# A name past ASCII, in lower case: xdotool types a capital Ä into the chooser as ä.
cp "$model" "$work/p/models/ä.glb"
xdotool mousemove "$cx" "$cy"
until_true "settled $assets" 30 || fail "the asset window does not settle"
shot "$work/assets-before.png" "$assets"
shot "$work/inspector-before.png" "$inspector"
for attempt in 1 2 3; do
    chord i shift
    [ -n "$(wait_for_window "Import Assets" 20)" ] && break
done
choose_file "$work/p/models/ä.glb" "Import Assets"
until_true "shot \"$work/assets.png\" $assets && ! same \"$work/assets.png\" \"$work/assets-before.png\" && settled $assets" 60 ||
    fail "the model does not show in the asset window"
# The asset's row dragged into the view places an item of it.
drag_asset 727 634 $((cx - 120)) $((cy + 55))
until_true "shot \"$work/inspector.png\" $inspector && ! same \"$work/inspector.png\" \"$work/inspector-before.png\"" 30 ||
    fail "the dropped model is not placed"
xdotool mousemove 640 700

# Upload: the form, a description, Submit.
sync_menu 72
popup_ready upload-form.png
click 550 440
xdotool type --delay 60 "first snapshot"
successes=$(toasts_said Success "Successfully upload project")
click 673 473
wait_for_line "PopupUploadProject::render() -> uploaded, snapshot : " 60 "$log" || fail "the upload did not finish"
wait_for_toast Success "Successfully upload project" "$successes" || fail "no success toast drawn"
snapshot=$(sed -n 's/.*PopupUploadProject::render() -> uploaded, snapshot : \([0-9a-f]*\).*/\1/p' "$log" | tail -1)
[ "$(count "asset/upload 200" "$server_log")" = "17" ] ||
    fail "the project, its model and the indicator models should have been uploaded"
[ "$(jq -r '.assets[].path' "$work/p/Mall.download.asset" | tr '\n' ' ')" = "Mall.vlproj models/ä.glb ${indicators[*]} " ] ||
    fail "the saved download list does not name the project, its model and the indicator models"
listed_as_they_are "$work/p" || fail "the download list's CRC-32s and sizes are not the files'"
[ "$(grep -c "^W/" "$log")" = "0" ] || fail "the saves warned"
for file in Mall.vlproj models/ä.glb "${indicators[@]}"; do
    held "$work/p/$file" || fail "the server holds no copy of $file"
done
[ "$(jq -r '.. | objects | select(has("sync")) | .sync.snapshot' "$work/p/Mall.vlproj" | head -1)" = "$snapshot" ] ||
    fail "the saved project does not hold the snapshot's id"

# Download into a folder: the picker starts beside the project; the copy opens.
sync_menu 101
popup_ready download-form.png
click 673 473
[ -n "$(wait_for_window "Download Project To.." 30)" ] || fail "no folder picker"
xdotool windowactivate --sync "$(wait_for_window "Download Project To.." 5)" 2>/dev/null
xdotool key ctrl+l
xdotool type --delay 90 "$work/copy/"
sleep 1
click 1138 772
until_true '[ -z "$(xdotool search --name "^Download Project To..\$" 2>/dev/null)" ]' 20 || fail "the picker stays open"
wait_for_line "Loader::OpenProject() -> $work/copy/Mall.vlproj" 60 "$log" || fail "the downloaded project did not open"
for file in Mall.vlproj models/ä.glb "${indicators[@]}"; do
    cmp -s "$work/p/$file" "$work/copy/$file" || fail "the downloaded $file differs"
done

# Again over the open copy: the copy's list shows the model changed, so it alone is fetched.
head -c 10 /dev/urandom >"$work/copy/models/ä.glb"
write_list "$work/copy" Mall.vlproj models/ä.glb "${indicators[@]}"
fetched=$(count "files/asset/" "$server_log")
sync_menu 101
popup_ready replace-form.png
click 411 440
click 673 473
until_true '[ "$(count "PopupDownloadProject::render() -> downloaded : $work/copy/Mall.vlproj" "$log")" = "2" ]' 60 ||
    fail "the download over the copy did not finish"
[ "$(count "files/asset/" "$server_log")" = "$((fetched + 1))" ] || fail "only the changed model should have been fetched"
cmp -s "$work/p/models/ä.glb" "$work/copy/models/ä.glb" || fail "the changed file was not replaced"

# An upload with the model's file gone: the snapshot is made without it, so the success, naming it.
rm "$work/copy/models/ä.glb"
sync_menu 72
popup_ready upload-again-form.png
successes=$(toasts_said Success "Successfully upload project")
click 673 473
wait_for_line "PopupUploadProject::render() -> left out : $work/copy/models/ä.glb" 60 "$log" ||
    fail "the missing file was not named"
wait_for_toast Success "Successfully upload project" "$successes" || fail "no success toast drawn"
[ "$(count "PopupUploadProject::render() -> files failed" "$log")" = "0" ] || fail "a file left out was told as failed"

chord q
wait_for_exit "$pid" 30
[ "$status" -eq 0 ] || fail "the studio ended with status $status"
pid=""
echo "synced: uploaded, downloaded into a folder and over the copy, a file left out named"
