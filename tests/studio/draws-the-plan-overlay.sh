#!/usr/bin/env bash
# The plan overlay of the top view, under openbox (1280x800), driven as a user: $1 is the studio, $2 the indoor
# template project. The user signs in and opens the template with two stair nodes in its Route layer, joined one
# way (the first at the origin, where the axes cross, leads to the second): the joint's arrow head shows beside
# the second node only. With the shape tool (P, which draws into Misc, yellow) three clicks, then the pointer on
# the first vertex shows the square closing marker there, and elsewhere none; Escape leaves the view as it was.
# A shape closed on its first vertex, clicked with the select tool, fills far more strongly. The stamp tool (U)
# with the "Stairs" template shows the copies in outlines between two clicks and the pointer, and the third click
# stamps those copies: the project saved with Ctrl+S holds them as immutable "$.Stairs" items, beside the one
# closed shape. Ctrl+Q ends the program with status 0. Screenshots stay in the work folder when a check fails.
set -u
exe="$1"
template="$2"
source "$(dirname "$0")/studio-display.sh"
session_work

# The template with two nodes of transit type 5 (stairs): the first at the origin, the second 6 m east and 3 m
# south; the second blocks the way back.
project="$work/plan.vlproj"
jq '(.stages[0].layers[] | select(.layerType == 5)).items = [
      {type: "GraphNodeItem", id: 101, uuid: "bm9kZS1hLi4uLi4uLi4uLg==", name: "", appendices: [], itemType: 7,
       weight: 0, transitType: 5, transitConstraintType: 0, geometry: "",
       joints: [["bm9kZS1iLi4uLi4uLi4uLg==", 1]], position: [0, 0, 0]},
      {type: "GraphNodeItem", id: 102, uuid: "bm9kZS1iLi4uLi4uLi4uLg==", name: "", appendices: [], itemType: 7,
       weight: 0, transitType: 5, transitConstraintType: 0, geometry: "",
       joints: [["bm9kZS1hLi4uLi4uLi4uLg==", -1]], position: [6, 0, 3]}]' "$template" >"$project" ||
    { echo "the project could not be written"; exit 1; }

start_studio "$exe"
[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"

# The top view alone; `ox`, `oy` its top-left corner on the screen.
chord 2
wait_for_line "ScreenLayouts -> mode : 1," 30 "$log" || fail "Ctrl+2 did not give the top view"
read -r vx vy vw vh < <(grep -o "ScreenLayouts -> mode : 1, views :.*" "$log" | tail -1 | grep -o " 1:([^)]*)" |
    sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
[ -n "${vh:-}" ] || fail "no rectangle of the top view"
ox=$vx
oy=$((800 - vy - vh))
view="$((vw - 8))x$((vh - 8))+$((ox + 4))+$((oy + 4))"
# The pointer out of the view draws no pointer marker in it.
away() { xdotool mousemove 120 650; }
# In the view: keys go where the pointer is.
over_view() { xdotool mousemove $((ox + vw - 60)) $((oy + 60)); }

chord o
choose_file "$project" "Open Project"
wait_for_line "Loader::OpenProject() -> $project" 30 "$log" || fail "the project did not open"
[ -n "$(wait_for_window "Velmora - plan.vlproj" 30)" ] || fail "the opened project's title did not show"
away
# The nodes show in the Route layer's lime once the plan has drawn the opened project and the camera has framed
# its stage; on a slow machine the view can stand still for a moment before that.
route_shown() {
    shot "$work/joint.png" "$view" &&
        [ "$(convert "$work/joint.png" -fx "(g > 0.7 && g - r > 0.15 && g - b > 0.39) ? 1 : 0" \
            -format "%[fx:int(mean*w*h)]" info:)" -gt 100 ]
}
until_true route_shown 60 || fail "the opened project's route nodes do not show"
until_true "settled $view" 30 || fail "the view does not settle after opening"
shot "$work/joint.png" "$view"

# Pixels of a region as "x y r g b" lines (0 to 255).
pixels() { convert "$1" txt:- | awk -F'[,: ()]+' 'NR > 1 { print $1, $2, $3, $4, $5 }'; }
# Whether the one-way joint shows its head beside the node it leads to: the Route layer's lime (191, 255, 64)
# draws the nodes' rings, the joint's thin line and its solid head. The line's ends are the lime pixel farthest
# from the view's middle and the one farthest from that; the node at the origin is the end whose ring holds the
# red and the blue axis. The head stands 24 pixels short of the node it points to: a solid triangle there, and
# nothing solid as far from the other node.
pixels "$work/joint.png" | awk -v cx=$((vw / 2 - 4)) -v cy=$((vh / 2 - 4)) '
    function near(px, py, size, kind,   i, n) {
        n = 0
        for (i = 1; i <= count; i++) {
            if (x[i] < px - size || x[i] > px + size || y[i] < py - size || y[i] > py + size) continue
            if (kind == "solid" && g[i] > 230 && r[i] > 150 && r[i] < 220 && b[i] < 100) n++
            if (kind == "red" && r[i] > 150 && r[i] - g[i] > 60 && r[i] - b[i] > 60) n++
            if (kind == "blue" && b[i] > 150 && b[i] - r[i] > 60) n++
        }
        return n
    }
    { count++; x[count] = $1; y[count] = $2; r[count] = $3; g[count] = $4; b[count] = $5
      if ($4 > 180 && $4 - $3 > 40 && $4 - $5 > 100) { lime++; lx[lime] = $1; ly[lime] = $2 } }
    END {
        for (i = 1; i <= lime; i++) {
            d = (lx[i] - cx) ^ 2 + (ly[i] - cy) ^ 2
            if (d > best) { best = d; ax = lx[i]; ay = ly[i] }
        }
        best = 0
        for (i = 1; i <= lime; i++) {
            d = (lx[i] - ax) ^ 2 + (ly[i] - ay) ^ 2
            if (d > best) { best = d; bx = lx[i]; by = ly[i] }
        }
        len = sqrt(best)
        if (len < 100) { print "no joint line in the view (" lime " lime pixels)"; exit 1 }
        ux = (bx - ax) / len; uy = (by - ay) / len
        # Ring middles, 3 pixels in from the line ends.
        ax += 3 * ux; ay += 3 * uy; bx -= 3 * ux; by -= 3 * uy
        originA = near(ax, ay, 7, "red") > 0 && near(ax, ay, 7, "blue") > 0
        originB = near(bx, by, 7, "red") > 0 && near(bx, by, 7, "blue") > 0
        if (originA == originB) { print "no single node at the axes crossing"; exit 1 }
        if (originB) { t = ax; ax = bx; bx = t; t = ay; ay = by; by = t; ux = -ux; uy = -uy }
        head = near(bx - 22 * ux, by - 22 * uy, 6, "solid")
        tail = near(ax + 22 * ux, ay + 22 * uy, 6, "solid")
        printf "joint from (%d, %d) to (%d, %d): %d solid pixels at the head, %d at the tail\n", ax, ay, bx, by, head, tail
        if (head < 6 || tail > 2) exit 1
    }' >"$work/joint.txt" || fail "the joint's arrow: $(cat "$work/joint.txt")"
cat "$work/joint.txt"

# The shape tool: three clicks, and the crop around the first vertex with the pointer elsewhere and on it. The
# closing marker is a white square ring there; the pointer's own marker, white too, is a round one, and the
# preview is the layer's yellow brightened, never white.
v1x=$((ox + 50)); v1y=$((oy + 80))
v2x=$((ox + 250)); v2y=$((oy + 80))
v3x=$((ox + 250)); v3y=$((oy + 210))
v4x=$((ox + 50)); v4y=$((oy + 210))
drawing="240x170+$((ox + 30))+$((oy + 60))"
first="24x24+$((v1x - 12))+$((v1y - 12))"
white() { convert "$1" -fx "r > 0.9 && g > 0.9 && b > 0.9" -format "%[fx:int(mean * w * h)]" info:; }
# The white pixels of the crop $1 form a square ring on its middle: a box of 8 pixels or more, centred within 2,
# whose border is white nearly all round (a round ring's is not, but at the middle of each side).
square_ring() {
    pixels "$1" | awk '$3 > 230 && $4 > 230 && $5 > 230 { n++; x[n] = $1; y[n] = $2 }
        END {
            if (!n) exit 1
            x0 = x1 = x[1]; y0 = y1 = y[1]
            for (i = 1; i <= n; i++) {
                if (x[i] < x0) x0 = x[i]; if (x[i] > x1) x1 = x[i]; if (y[i] < y0) y0 = y[i]; if (y[i] > y1) y1 = y[i]
            }
            for (i = 1; i <= n; i++) edge += x[i] == x0 || x[i] == x1 || y[i] == y0 || y[i] == y1
            exit !(x1 - x0 >= 7 && y1 - y0 >= 7 && (x0 + x1) / 2 - 11.5 <= 2 && (x0 + x1) / 2 - 11.5 >= -2 &&
                   (y0 + y1) / 2 - 11.5 <= 2 && (y0 + y1) / 2 - 11.5 >= -2 && edge >= 0.9 * 2 * (x1 - x0 + y1 - y0))
        }'
}
shot "$work/drawing-before.png" "$drawing"
over_view
xdotool key p
click "$v1x" "$v1y"
click "$v2x" "$v2y"
click "$v3x" "$v3y"
xdotool mousemove $((ox + 200)) $((oy + 150))
until_true "settled $view" 20 || fail "the view does not settle while drawing"
shot "$work/first-pointer-elsewhere.png" "$first"
[ "$(white "$work/first-pointer-elsewhere.png")" -le 3 ] ||
    fail "the first vertex shows white with the pointer elsewhere ($(white "$work/first-pointer-elsewhere.png") pixels)"
xdotool mousemove "$v1x" "$v1y"
closing() { shot "$work/first-pointer-on.png" "$first" && square_ring "$work/first-pointer-on.png"; }
until_true closing 20 ||
    fail "no closing marker with the pointer on the first vertex ($(white "$work/first-pointer-on.png") white pixels)"
xdotool key Escape
away
cancelled() { shot "$work/drawing-cancelled.png" "$drawing" && same "$work/drawing-cancelled.png" "$work/drawing-before.png"; }
until_true cancelled 20 ||
    fail "Escape left the drawing ($(differing "$work/drawing-cancelled.png" "$work/drawing-before.png") pixels changed)"

# A shape closed on its first vertex, then selected by a click inside with the select tool (A): its fill turns
# far more yellow (the mean of the smaller of red and green, less blue).
over_view
xdotool key p
for vertex in "$v1x $v1y" "$v2x $v2y" "$v3x $v3y" "$v4x $v4y" "$v1x $v1y"; do
    read -r x y <<<"$vertex"
    click "$x" "$y"
done
over_view
xdotool key a
xdotool key Escape
away
inside="40x40+$((ox + 70))+$((oy + 110))"
yellow() { convert "$1" -fx "min(r, g) - b" -format "%[fx:int(1000 * mean)]" info:; }
shape_shown() { settled "$view" && shot "$work/shape.png" "$inside" && [ "$(yellow "$work/shape.png")" -ge 50 ]; }
until_true shape_shown 30 || fail "the closed shape does not show (yellow $(yellow "$work/shape.png") of 1000)"
unselected=$(yellow "$work/shape.png")
click $((ox + 90)) $((oy + 130))
away
selected() { shot "$work/shape-selected.png" "$inside" && [ "$(yellow "$work/shape-selected.png")" -ge $((unselected + 200)) ]; }
until_true selected 20 ||
    fail "the clicked shape does not look selected (yellow $unselected, then $(yellow "$work/shape-selected.png") of 1000)"
over_view
xdotool key Escape

# The stamp tool (U) and its "Stairs" template, chosen in the inspector's list. Two clicks along the bottom of a
# rectangle, the pointer at its top right: the copies show inside it in the layer's yellow; the third click
# stamps them where the preview showed them.
panel="240x150+1033+88"
shot "$work/panel-before.png" "$panel"
xdotool key u
until_true "settled $panel && ! same \"$work/settle-b.png\" \"$work/panel-before.png\"" 20 ||
    fail "U did not show the stamp tool's panel"
# The panel's first lines say what the clicks do; the template list comes below them.
below=42
shot "$work/template-before.png" 160x20+1035+$((120 + below))
click 1110 $((130 + below))
until_true "settled $panel" 10 || fail "the template list does not settle"
click 1060 $((204 + below))
until_true "settled $panel" 10 || fail "the panel does not settle after the choice"
shot "$work/template.png" 160x20+1035+$((120 + below))
same "$work/template.png" "$work/template-before.png" && fail "no other template was chosen"
ax=$((ox + 40)); bx=$((ox + 290)); by=$((oy + 410)); cy=$((oy + 260))
preview_area="$((bx - ax - 16))x$((by - cy - 16))+$((ax + 8))+$((cy + 8))"
outlines() { convert "$1" -fx "r > 0.6 && g > 0.6 && b < 0.5 && abs(r - g) < 0.15" "$2"; }
count() { convert "$1" -format "%[fx:int(mean * w * h)]" info:; }
away
until_true "settled $view" 10 || fail "the view does not settle before stamping"
shot "$work/stamp-before.png" "$preview_area"
outlines "$work/stamp-before.png" "$work/stamp-before-mask.png"
[ "$(count "$work/stamp-before-mask.png")" -lt 20 ] || fail "the stamp's rectangle is yellow before the stamp"
click "$ax" "$by"
click "$bx" "$by"
xdotool mousemove "$bx" $(((by + cy) / 2)) sleep 0.2 mousemove "$bx" "$cy"
previewed() {
    settled "$view" && shot "$work/stamp-preview.png" "$preview_area" &&
        outlines "$work/stamp-preview.png" "$work/stamp-preview-mask.png" &&
        [ "$(count "$work/stamp-preview-mask.png")" -ge 300 ]
}
until_true previewed 20 ||
    fail "no stamp preview between the clicks ($(count "$work/stamp-preview-mask.png") yellow pixels)"
import -window root "$work/stamp-preview-screen.png"
click "$bx" "$cy"
away
stamped() {
    settled "$view" && shot "$work/stamped.png" "$preview_area" &&
        outlines "$work/stamped.png" "$work/stamped-mask.png" &&
        [ "$(compare -metric AE "$work/stamped-mask.png" "$work/stamp-preview-mask.png" null: 2>&1 | cut -d' ' -f1)" -le \
            $(($(count "$work/stamp-preview-mask.png") / 10)) ]
}
until_true stamped 20 || fail "the stamped copies are not where the preview showed them ($(count "$work/stamped-mask.png") yellow pixels, \
$(compare -metric AE "$work/stamped-mask.png" "$work/stamp-preview-mask.png" null: 2>&1 | cut -d' ' -f1) off the preview's)"

# Ctrl+S writes the project in place: the stamp made immutable "$.Stairs" items; the cancelled drawing made none.
saves=$(grep -c "Saver::Save() -> $project" "$log")
over_view
chord s
until_true '[ "$(grep -c "Saver::Save() -> $project" "$log")" -gt "$saves" ]' 30 || fail "Ctrl+S did not save the project"
stairs=$(jq '[.. | objects | select(.type? == "GeometryItem" and .name? == "$.Stairs")] | length' "$project")
[ "$stairs" -ge 1 ] || fail "the saved project holds no \$.Stairs item"
[ "$(jq '[.. | objects | select(.name? == "$.Stairs") | .immutable] | all' "$project")" = true ] ||
    fail "a stamped \$.Stairs item is not immutable"
drawn=$(jq -c '[.. | objects | select(.type? == "GeometryItem" and .name? != "$.Stairs") | .vertices | length]' "$project")
[ "$drawn" = "[4]" ] || fail "the drawn shapes saved are $drawn (vertices of each), not the one of 4"

chord q
until_true '! kill -0 "$pid" 2>/dev/null || grep -q "AskUnsavedWork() -> asks before : Quit" "$log"' 30 ||
    fail "Ctrl+Q neither ended the studio nor asked"
if kill -0 "$pid" 2>/dev/null; then
    # Discard, in the middle of the question.
    until_true "settled 400x100+480+380" 10
    click 639 434
fi
wait_for_exit "$pid" 30
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "the joint's head, the closing marker, the selected fill and the stamp's preview showed; $stairs \$.Stairs item(s) saved"
[ -z "${KEEP_WORK:-}" ] || failed=1
