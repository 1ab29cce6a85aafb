#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in and opens a project of one floor at elevation 5
# with an object layer, presses K for the panel stamping mode and drags once in the perspective view. The stamped
# info panel (style 201, about half a metre wide) is drawn where the drag ended on the floor: with K pressed again
# and a click on the empty floor taking the selection (and its gizmo) away, the view differs from the view before
# the drag there. Saved, the panel stands at height 0 in its floor's frame (items are placed relative to their
# stage, which stands at its elevation). Ctrl+Q ends the program with status 0. Screenshots stay in the work folder
# when a check fails.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
data="$(cd "$(dirname "$0")/../data" && pwd)"
session_work
export VELMORA_LOG_LEVEL=1
log="$work/log"

fail() {
    failed=1
    echo "FAILED: $1"
    import -window root "$work/failed.png" 2>/dev/null && echo "screenshot: $work/failed.png"
    grep -E "W/|E/|F/" "$log" | tail -10
    exit 1
}

# One floor at elevation 5 with an empty object layer, from the route fixture's project settings.
project="$work/one-floor.vlproj"
/usr/bin/python3 - "$data/route/two-floors.vlproj" "$project" <<'PY'
import base64, json, sys
document = json.load(open(sys.argv[1]))
group = document["root"]
def uid(text):
    return base64.b64encode(text.encode().ljust(16, b".")[:16]).decode()
stage = {"type": "Stage", "id": 101, "uuid": uid("stage"), "name": "Floor 1", "appendices": [
             {"type": "AppendixARStage", "indicatorConfig": "", "pathFinderConfig": "", "poiConfig": "", "map": "",
              "ibl": "", "hf": ""}],
         "itemType": 0, "label": document["stages"][0]["label"], "clipRangeY": [-1.0, 4.0], "stageGroup": group,
         "elevation": 5.0, "height": 5.0, "usage": 0}
objects = {"type": "Layer", "id": 102, "uuid": uid("objects"), "name": "Object", "appendices": [], "itemType": 1,
           "layerType": 3, "usage": 0, "hint": 0, "stage": stage["uuid"], "color": [0.5, 0.5, 0.5], "items": []}
stage["layers"] = [objects]
document["stages"] = [stage]
json.dump(document, open(sys.argv[2], "w"), indent=4)
PY

start_display
start_openbox 30 || fail "openbox did not start"
"$exe" >"$log" 2>&1 &
pid=$!
[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
chord o
choose_file "$project" "Open Project"
wait_for_line "Loader::OpenProject() -> $project" 30 "$log" || fail "the project did not open"
[ -n "$(wait_for_window "Velmora - one-floor.vlproj" 30)" ] || fail "the opened project's title did not show"
read -r vx vy vw vh < <(grep -o "ScreenLayouts -> mode : 0, views : 0:([^)]*)" "$log" | tail -1 |
    sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
[ -n "${vh:-}" ] || fail "no rectangle of the perspective view"
view="$((vw - 8))x$((vh - 40))+$((vx + 4))+$((800 - vy - vh + 36))"
echo "view $view"
# The floor's row in the hierarchy makes it the current stage.
click 60 130
xdotool mousemove 900 480
until_true "settled $view" 30 || fail "the view does not settle"
shot "$work/before.png" "$view"

panels() { jq '[.. | objects | select(.type? == "InfoPanelARItem")] | length' "$project"; }
panel_height() { jq -r '[.. | objects | select(.type? == "InfoPanelARItem") | .transform[13]][0]' "$project"; }
xdotool key k
xdotool mousemove 620 330 sleep 0.3 mousedown 1 sleep 0.3
for step in 1 2 3 4 5 6; do
    xdotool mousemove $((620 + step * 8)) $((330 + step * 5)) sleep 0.1
done
xdotool sleep 0.3 mouseup 1 sleep 0.5
saves=$(grep -c "Saver::Save() -> $project" "$log")
chord s
until_true '[ "$(grep -c "Saver::Save() -> $project" "$log")" -gt "$saves" ]' 30 || fail "Ctrl+S did not save"
[ "$(panels)" = 1 ] || fail "one drag stamped $(panels) panels"
height="$(panel_height)"
awk -v h="$height" 'BEGIN { exit !(h > -0.001 && h < 0.001) }' ||
    fail "the panel was stamped at height $height over its floor, not on it"

# Out of the mode, a click on the empty floor far from the panel takes the selection away; the panel stays drawn.
xdotool key k
click 420 250
xdotool mousemove 900 480
# Around the drag's end, (668, 360) on the screen, once the view stands still.
drag_end="60x60+638+330"
convert "$work/before.png" -crop "60x60+$((638 - vx - 4))+$((330 - (800 - vy - vh + 36)))" +repage "$work/end-before.png"
panel_shown() {
    settled "$view" && shot "$work/end-after.png" "$drag_end" &&
        changed="$(differing "$work/end-before.png" "$work/end-after.png")" && [ "${changed:-0}" -gt 40 ] 2>/dev/null
}
until_true panel_shown 30 || fail "the view does not show the stamped panel (${changed:-no} pixels changed)"
shot "$work/after.png" "$view"
echo "pixels changed by the panel: $changed"

xdotool mousemove 640 300 key ctrl+q
# A project saved since the last change quits at once.
wait_for_exit "$pid" 60
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "stamps-a-visible-panel: passed (a panel at height $height, $changed pixels)"
