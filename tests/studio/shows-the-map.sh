#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800) with a tile server of the session's own: opens a project
# whose CRS is EPSG:5186 with its origin at the centre of a level-20 map cell in Seoul (cs2cs places it), switches
# the map on with "/" and looks at it from the top (Ctrl+2). The pixels around the origin in the middle of the
# top view must take the colour the tile server gives that cell, the map must stay in the cache (no tile asked
# again after the map is switched off and on), and the studio must end with status 0. Screenshots stay in the
# work folder when a check fails.
set -u
exe="$1"
template="$2"
source "$(dirname "$0")/studio-display.sh"
session_work
export VELMORA_LOG_LEVEL=1
start_display
start_openbox 30 || { echo "openbox did not start"; exit 1; }
log="$work/log"

fail() {
    echo "FAILED: $1"
    import -window root "$work/failed.png" 2>/dev/null
    grep -E "W/|E/|F/|TileTree|TilemapSync" "$log" | tail -10
    failed=1
    exit 1
}

# The origin: the centre of the level-20 cell holding Seoul's city hall, in EPSG:5186 (northing first).
read -r column row lat lon < <(/usr/bin/python3 -c '
import math
lon, lat, n = 126.978, 37.5665, 2 ** 20
x = math.floor((lon + 180) / 360 * n)
y = math.floor((0.5 - math.log(math.tan((lat + 90) * math.pi / 360)) / (2 * math.pi)) * n)
print(x, y, "%.10f" % (90 - 360 / math.pi * math.atan(math.exp(-(0.5 - (y + 0.5) / n) * 2 * math.pi))),
      "%.10f" % (((x + 0.5) / n - 0.5) * 360))')
read -r north east _ < <(echo "$lat $lon" | cs2cs -f %.4f EPSG:4326 EPSG:5186)
[ -n "${east:-}" ] || fail "cs2cs gave no position"
project="$work/seoul.vlproj"
/usr/bin/python3 - "$template" "$project" "$east" "$north" <<'EOF' || fail "no project fixture"
import json, sys
document = json.load(open(sys.argv[1]))
document["name"] = "Seoul"
# The origin is kept y-up: east is x, north is -z.
document["crs"] = {"code": "EPSG:5186", "type": 0, "offset": [float(sys.argv[3]), 0.0, -float(sys.argv[4])]}
json.dump(document, open(sys.argv[2], "w"), indent=4)
EOF

"$exe" >"$log" 2>&1 &
pid=$!

press() { xdotool keydown "$1" sleep 0.2 keyup "$1"; }

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 700
chord o
choose_file "$project" "Open Project"
[ -n "$(wait_for_window "Velmora - seoul.vlproj" 30)" ] || fail "the project did not open"

chord 2
wait_for_line "ScreenLayouts -> mode : 1," 30 "$log" || fail "Ctrl+2 did not give layout mode 1"
xdotool mousemove 640 300
press slash
wait_for_line "TileTree::update() -> level" 30 "$log" || fail "the map did not select tiles"
level=$(grep -o "TileTree::update() -> level [0-9]*" "$log" | tail -1 | grep -o "[0-9]*$")
[ "$level" = 20 ] || fail "tiles of level $level, not 20 (the basic style's limit)"
grep -Eq "TileTree::update\(\) -> level 20, distance [0-9.e+]*, prefix [0-3]{13}$" "$log" ||
    fail "no prefix cell of the origin"

# The top view's rectangle, from the window's bottom edge; the origin lies at its middle.
read -r x y w h < <(grep -o "ScreenLayouts -> mode : 1, views :.*" "$log" | tail -1 | grep -o " 1:([^)]*)" |
    sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
[ -n "${h:-}" ] || fail "no rectangle of the top view"
cx=$((x + w / 2))
cy=$((800 - y - h / 2))
# Beside the origin, clear of the grid's axis lines through it, still well inside the origin's cell.
around="12x12+$((cx + 6))+$((cy + 6))"
curl -s -o "$work/cell.png" "$VELMORA_MAP_SERVER_URL/tiles/basic/20/$column/$row.png" || fail "no tile from the server"
expected=$(convert "$work/cell.png" -format "%[fx:int(255*p{9,9}.r)] %[fx:int(255*p{9,9}.g)] %[fx:int(255*p{9,9}.b)]" \
    info:)
convert -size 12x12 "xc:rgb(${expected// /,})" "$work/expected.png"
# Most of the pixels (the grid's lines cross some) within a tolerance for the view's colour pipeline.
shows_cell() {
    shot "$work/around.png" "$around" || return 1
    [ "$(compare -metric AE -fuzz 4% "$work/around.png" "$work/expected.png" null: 2>&1 | cut -d' ' -f1)" -lt 48 ]
}
until_true shows_cell 60 || fail "the origin does not show its cell's colour ($expected)"
until_true "settled 760x440+260+85" 30 || fail "the view does not settle"
import -window root "$work/map.png"

# Off and on again: the map comes back from the cache, with no tile asked of the server.
served=$(grep -c . "$work/tile-server.out")
press slash
until_true "! shows_cell" 30 || fail "the map did not go"
press slash
until_true shows_cell 30 || fail "the map did not come back"
[ "$(grep -c . "$work/tile-server.out")" = "$served" ] || fail "tiles were asked again"

chord q
wait_for_exit "$pid" 30
[ "$status" -eq 0 ] || fail "velmora exited with $status"
echo "the map shows the origin's cell at the origin, and comes back from the cache"
[ -z "${KEEP_WORK:-}" ] || failed=1
