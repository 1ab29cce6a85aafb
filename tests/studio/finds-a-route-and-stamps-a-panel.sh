#!/usr/bin/env bash
# The AR tools in one session, under openbox (1280x800), driven as a user: $1 is the studio, $2 the routing
# stand-in. The user signs in and opens a project of three floors (elevations 0, 5 and 10, each a corridor of route
# nodes on its floor, the first two joined by stairs, the last two by an elevator), then presses I for the
# path-finding mode: a tap on the first floor sets the start, one on the third the end, and Find Path draws the
# route in the route blue over the three floors. Space picks the start again: a tap moves it and drops the route,
# Return finds the new one. Client Type "Remote" with the stand-in's URL: Space typed into the URL stays there
# (the end stays picked), and the same ends give the route through the service; with the service gone, Find Path
# says so in a toast and draws nothing. Then K for the panel stamping mode: one drag in the view stamps one info
# panel, saved at height 0; Ctrl+Z takes it away again. Ctrl+Q ends the program with status 0. Screenshots stay in
# the work folder when a check fails.
set -u
exe="$1"
standin="$2"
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

# Three floors from the two-floor route fixture's project settings, each node on its floor.
project="$work/three-floors.vlproj"
/usr/bin/python3 - "$data/route/two-floors.vlproj" "$project" <<'PY'
import base64, json, sys
document = json.load(open(sys.argv[1]))
group = document["root"]
config = document["appendices"][0]["pathFinderConfig"]
def uid(text):
    return base64.b64encode(text.encode().ljust(16, b".")[:16]).decode()
serial = [100]
def record(kind, name, **fields):
    serial[0] += 1
    out = {"type": kind, "id": serial[0], "uuid": uid(name), "name": "", "appendices": []}
    out.update(fields)
    return out
stages = []
for s, elevation in enumerate([0.0, 5.0, 10.0]):
    stage = record("Stage", "stage%d" % s, itemType=0, label=document["stages"][0]["label"], clipRangeY=[-1.0, 4.0], stageGroup=group,
                   elevation=elevation, height=elevation, usage=0)
    stage["name"] = "Floor %d" % (s + 1)
    stage["appendices"] = [{"type": "AppendixARStage", "indicatorConfig": "", "pathFinderConfig": "",
                            "poiConfig": "", "map": "", "ibl": "", "hf": ""}]
    route = record("Layer", "route%d" % s, itemType=1, layerType=5, usage=0, hint=0, stage=stage["uuid"],
                   color=[0.5, 0.5, 0.5])
    route["name"] = "Route"
    items = []
    for n in range(3):
        transit = 5 if (n == 2 and s < 2) else 6 if (n == 0 and s > 0) else 0
        joints = []
        if n == 2 and s == 0: joints = [[uid("n1.2"), 1.0]]
        if n == 2 and s == 1: joints = [[uid("n0.2"), 1.0]]
        if n == 0 and s == 1: joints = [[uid("n2.0"), 1.0]]
        if n == 0 and s == 2: joints = [[uid("n1.0"), 1.0]]
        items.append(record("GraphNodeItem", "n%d.%d" % (s, n), itemType=7, weight=0.0, transitType=transit,
                            transitConstraintType=0, geometry="", joints=joints, position=[10.0 * n, elevation, 0.0]))
    for n in range(2):
        items.append(record("GraphEdgeItem", "e%d.%d" % (s, n), itemType=8, transitType=0,
                            **{"link.from": uid("n%d.%d" % (s, n)), "link.to": uid("n%d.%d" % (s, n + 1)),
                               "link.weights": [1.0, 1.0]}))
    route["items"] = items
    objects = record("Layer", "object%d" % s, itemType=1, layerType=3, usage=0, hint=0, stage=stage["uuid"],
                     color=[0.5, 0.5, 0.5])
    objects["name"] = "Object"
    objects["items"] = []
    stage["layers"] = [route, objects]
    stages.append(stage)
document["stages"] = stages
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
[ -n "$(wait_for_window "Velmora - three-floors.vlproj" 30)" ] || fail "the opened project's title did not show"
read -r vx vy vw vh < <(grep -o "ScreenLayouts -> mode : 0, views : 0:([^)]*)" "$log" | tail -1 |
    sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
[ -n "${vh:-}" ] || fail "no rectangle of the perspective view"
cx=$((vx + vw / 2))
cy=$((800 - vy - vh / 2))
view="$((vw - 8))x$((vh - 40))+$((vx + 4))+$((800 - vy - vh + 36))"
echo "view $view"
xdotool mousemove "$cx" "$cy"
until_true "settled $view" 30 || fail "the view does not settle"
shot "$work/opened.png" "$view"

# Pixels of the route's blue (30, 144, 255) in the view.
route_blue() {
    shot "$work/route.png" "$view" &&
        convert "$work/route.png" -fx "(abs(r-0.118)<0.06 && abs(g-0.565)<0.06 && b>0.94) ? 1 : 0" \
            -format "%[fx:int(mean*w*h)]" info:
}
# Selecting a floor in the hierarchy makes it the current stage, where the next tap lands; the selected floor's
# rows open under it.
floor_row() { click 60 "$1"; until_true "settled 240x200+5+115" 10 || fail "the hierarchy does not settle"; }

# I: the path-finding mode, picking the start. The start on the first floor near the corridor's west end, the
# end on the third floor near its east end.
xdotool key i
until_true "shot \"$work/mode.png\" 240x40+1033+85 && settled 240x40+1033+85 && ! same \"$work/mode.png\" \"$work/opened.png\"" 20 ||
    fail "I did not show the path finder's panel"
floor_row 130
click 480 193
floor_row 255
click 760 390
xdotool mousemove 900 480
pinned() { settled "$view" && ! same "$work/settle-b.png" "$work/opened.png"; }
until_true pinned 30 || fail "the taps left no pins"
[ "$(route_blue)" -lt 20 ] || fail "a route shows before it was asked for"
# Find Path, under the two ends' rows.
click 1153 415
xdotool mousemove 900 480
until_true '[ "$(route_blue)" -gt 200 ]' 20 || fail "Find Path drew no route"
until_true "settled $view" 20 || fail "the view does not settle after Find Path"
import -window root "$work/route-three-floors.png"

# Space picks the start again: a tap moves it and drops the route; Return finds the new one.
xdotool key space
click 560 250
xdotool mousemove 900 480
until_true '[ "$(route_blue)" -lt 20 ]' 20 || fail "a new start after Space kept the old route"
xdotool key Return
until_true '[ "$(route_blue)" -gt 200 ]' 20 || fail "Return drew no route from the new start"
until_true "settled $view" 20 || fail "the view does not settle after Return"
import -window root "$work/route-again.png"

# The same ends through the routing service: the stand-in on loopback, serving the project file. Client Type
# "Remote" shows the URL row; Space typed there stays in the field and leaves the end picked (its button red).
"$standin" --project "$project" >"$work/standin.out" 2>"$work/standin.err" &
standin_pid=$!
until_true '[ -s "$work/standin.out" ]' 20 || fail "the routing stand-in did not start"
url="$(head -1 "$work/standin.out" | grep -o 'http://[^ ]*')/route"
click 1113 130
click 1113 178
until_true "settled 240x400+1033+85" 10 || fail "the panel does not settle after choosing Remote"
end_button="24x24+1036+426"
shot "$work/end-picked.png" "$end_button"
click 1113 217
xdotool key ctrl+a
xdotool type --delay 60 "$url"
xdotool key space
# The end's button, clear of the field's blinking caret, stands still once the Space has been taken.
until_true "settled $end_button" 20 || fail "the panel does not settle after typing the URL"
shot "$work/end-after-space.png" "$end_button"
same "$work/end-picked.png" "$work/end-after-space.png" || fail "Space typed into URL changed what the taps pick"
xdotool key BackSpace
# Out of the field, Space twice goes round to the start; the route then goes from the first floor to the third
# again, found by the service.
click 640 700
xdotool key space sleep 0.3 key space
floor_row 130
click 480 193
floor_row 255
click 760 390
xdotool mousemove 900 480
until_true '[ "$(route_blue)" -lt 20 ]' 20 || fail "new ends kept the old route"
click 1153 473
xdotool mousemove 900 480
until_true '[ "$(route_blue)" -gt 200 ]' 20 || fail "the routing service's route did not show"
until_true "settled $view" 20 || fail "the view does not settle after the remote route"
import -window root "$work/route-remote.png"
# With the service gone, Find Path says so and draws nothing.
kill "$standin_pid"
wait "$standin_pid" 2>/dev/null
warnings=$(toasts_said Warning "Find Path")
click 1153 473
xdotool mousemove 900 480
wait_for_line "RouteRemoteClient::request() ->" 30 "$log" || fail "no line for the failed request"
# The toast shows for three seconds: looked for before the route's pixels.
wait_for_toast Warning "Find Path" "$warnings" || fail "the failed Find Path showed no warning toast"
import -window root "$work/route-failed.png"
until_true '[ "$(route_blue)" -lt 20 ]' 20 || fail "a failed request left a route"
import -window root "$work/route-failed.png"

# K: panel stamping. One drag in the view stamps one info panel; saved, it stands at height 0 on the third floor
# (elevation 10). Ctrl+Z takes it away.
panels() { jq '[.. | objects | select(.type? == "InfoPanelARItem")] | length' "$project"; }
panel_heights() { jq -r '[.. | objects | select(.type? == "InfoPanelARItem") | .transform[13]] | @tsv' "$project"; }
save() {
    local saves
    saves=$(grep -c "Saver::Save() -> $project" "$log")
    chord s
    until_true '[ "$(grep -c "Saver::Save() -> $project" "$log")" -gt "$saves" ]' 30 || fail "Ctrl+S did not save $1"
}
xdotool key k
xdotool mousemove 620 300 sleep 0.3 mousedown 1 sleep 0.3
for step in 1 2 3 4 5 6; do
    xdotool mousemove $((620 + step * 8)) $((300 + step * 5)) sleep 0.1
done
xdotool sleep 0.3 mouseup 1 sleep 0.5
save "the stamped panel"
[ "$(panels)" = 1 ] || fail "one drag stamped $(panels) panels"
[ "$(panel_heights)" = 0 ] || fail "the panel was stamped at height $(panel_heights), not 0"
cp "$project" "$work/stamped.vlproj"
chord z
save "after the undo"
[ "$(panels)" = 0 ] || fail "Ctrl+Z left $(panels) panels"

read -r px pz < <(jq -r '[.. | objects | select(.type? == "InfoPanelARItem")][0] | [.transform[12], .transform[14]] | @tsv' "$work/stamped.vlproj")
xdotool mousemove 640 300 key ctrl+q
wait_for_exit "$pid" 60
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "a route over three floors, found again from a new start and by the routing service; one panel stamped at ($px, 0, $pz) and undone"
[ -z "${KEEP_WORK:-}" ] || failed=1
