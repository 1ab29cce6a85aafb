#!/usr/bin/env bash
# The wheel and the top view's heading, under openbox (1280x800), driven as a user: $1 is the studio, $2 the indoor
# template project. Signed in on the new project, the top view alone (Ctrl+2) shows the grid's red X axis across
# the view and its blue Z axis up and down it: north is up. Then the template with two small squares in its Misc
# layer (yellow), 4 m apart along the X axis, is opened, and five wheel notches over the top view, one at a time,
# bring the squares 1.15^5 times farther apart on the screen (within 5 %): a notch zooms by about 15 %.
# Screenshots stay in the work folder when a check fails.
set -u
exe="$1"
template="$2"
source "$(dirname "$0")/studio-display.sh"
session_work

project="$work/squares.vlproj"
jq '(.stages[0].layers[] | select(.name == "Misc")).items = [
      {type: "GeometryItem", id: 201, uuid: "c3F1YXJlLXdlc3QuLi4uLg==", name: "", appendices: [], itemType: 5,
       vertices: [[-2.5, 0, -0.5], [-1.5, 0, -0.5], [-1.5, 0, 0.5], [-2.5, 0, 0.5]]},
      {type: "GeometryItem", id: 202, uuid: "c3F1YXJlLWVhc3QuLi4uLg==", name: "", appendices: [], itemType: 5,
       vertices: [[1.5, 0, -0.5], [2.5, 0, -0.5], [2.5, 0, 0.5], [1.5, 0, 0.5]]}]' "$template" >"$project" ||
    { echo "the project could not be written"; exit 1; }

start_studio "$exe"
# The top view alone; its label's corner is left out of the crop (the layer's name there takes the layer's colour).
sign_in_to_the_top_view
view="$((vw - 8))x$((vh - 68))+$((ox + 4))+$((oy + 64))"
away() { xdotool mousemove 120 650; }
over_view() { xdotool mousemove $((ox + vw / 2)) $((oy + vh / 2)); }
away

# North up: the red axis pixels lie on one row across the view, the blue ones on one column down it. Writes the
# spans (width x height) of both to north.txt.
north_up() {
    shot "$work/north.png" "$view" &&
        pixels "$work/north.png" | awk -v w=$((vw - 8)) -v h=$((vh - 68)) '
            function span(lo, hi) { return hi - lo }
            $3 > 150 && $3 - $4 > 60 && $3 - $5 > 60 {
                if (!rn++) { rx0 = rx1 = $1; ry0 = ry1 = $2 }
                if ($1 < rx0) rx0 = $1; if ($1 > rx1) rx1 = $1; if ($2 < ry0) ry0 = $2; if ($2 > ry1) ry1 = $2
            }
            $5 > 150 && $5 - $3 > 60 && $5 - $4 > 30 {
                if (!bn++) { bx0 = bx1 = $1; by0 = by1 = $2 }
                if ($1 < bx0) bx0 = $1; if ($1 > bx1) bx1 = $1; if ($2 < by0) by0 = $2; if ($2 > by1) by1 = $2
            }
            END {
                printf "red axis %dx%d (%d pixels), blue axis %dx%d (%d pixels)\n", span(rx0, rx1), span(ry0, ry1), rn,
                    span(bx0, bx1), span(by0, by1), bn
                exit !(rn > 0 && bn > 0 && span(rx0, rx1) > w / 2 && span(ry0, ry1) <= 6 && span(by0, by1) > h / 2 &&
                       span(bx0, bx1) <= 6)
            }' >"$work/north.txt"
}
# The grid shows once the editor's first frames are in; a view turned away from north never passes.
until_true north_up 30 || fail "north is not up in the top view: $(cat "$work/north.txt")"
cat "$work/north.txt"

chord o
choose_file "$project" "Open Project"
wait_for_line "Loader::OpenProject() -> $project" 30 "$log" || fail "the project did not open"
[ -n "$(wait_for_window "Velmora - squares.vlproj" 30)" ] || fail "the opened project's title did not show"
away

# The distance on the screen between the middles of the two yellow squares, the one left and the one right of the
# view's middle.
apart() {
    shot "$work/$1.png" "$view" &&
        pixels "$work/$1.png" | awk -v mid=$(((vw - 8) / 2)) '
            $3 > 180 && $4 > 180 && $5 < 120 { if ($1 < mid) { ln++; lx += $1; ly += $2 } else { rn++; rx += $1; ry += $2 } }
            END {
                if (ln < 20 || rn < 20) exit 1
                dx = rx / rn - lx / ln; dy = ry / rn - ly / ln
                printf "%.2f\n", sqrt(dx * dx + dy * dy)
            }'
}
squares_shown() { settled "$view" && apart before >"$work/before.txt"; }
until_true squares_shown 60 || fail "the two squares do not show in the top view"
before=$(cat "$work/before.txt")

# Five notches up, each its own, at a person's pace; the pointer stays over the view.
over_view
for notch in 1 2 3 4 5; do
    xdotool sleep 0.4 click 4
done
away
# The view stands still at the wanted zoom once the five notches are drawn (a slow frame can stand still between
# two of them).
zoomed() {
    settled "$view" || return 1
    after=$(apart after) || { echo "the squares left the view" >"$work/zoom.txt"; return 1; }
    awk -v a="$before" -v b="$after" 'BEGIN {
        ratio = b / a; wanted = 1.15 ^ 5
        printf "the squares %.1f pixels apart, after five notches %.1f: %.3f times (1.15^5 is %.3f)\n", a, b, ratio, wanted
        exit !(ratio > wanted * 0.95 && ratio < wanted * 1.05)
    }' >"$work/zoom.txt"
}
until_true zoomed 30 || fail "five wheel notches do not zoom by 1.15^5: $(cat "$work/zoom.txt")"
cat "$work/zoom.txt"

quit_discarding
[ -z "${KEEP_WORK:-}" ] || failed=1
