#!/usr/bin/env bash
# Clicks as a person makes them, under openbox (1280x800): $1 is the studio, $2 the indoor template project. Every
# click comes after the editor has idled for a few seconds (its frames slow to a few a second) and is held 0.05,
# 0.12 or 0.18 s. In the top view alone, the template with a yellow square in its Misc layer: each click selects
# it, and a drag of 30 pixels beside it selects nothing. The path finder (I): each click sets the start (its
# position in the panel changes). Ctrl+Q ends the program with status 0. Screenshots stay in the work folder when
# a check fails.
set -u
exe="$1"
template="$2"
source "$(dirname "$0")/studio-display.sh"
session_work

project="$work/clicks.vlproj"
jq '(.stages[0].layers[] | select(.name == "Misc")).items = [
      {type: "GeometryItem", id: 201, uuid: "c3F1YXJlLWEuLi4uLi4uLg==", name: "", appendices: [], itemType: 5,
       vertices: [[-1, 0, -4], [1, 0, -4], [1, 0, -2], [-1, 0, -2]]}]' "$template" >"$project" ||
    { echo "the project could not be written"; exit 1; }

start_studio "$exe"
sign_in_to_the_top_view
# The view without its label's corner.
view="$((vw - 8))x$((vh - 68))+$((ox + 4))+$((oy + 64))"
away() { xdotool mousemove 120 650; }

# A click held $3 seconds at ($1, $2) after the pointer has rested there while the editor idles (its frames come
# at five a second after about four seconds without a change).
idle_click() { xdotool mousemove "$1" "$2" sleep 5 mousedown 1 sleep "$3" mouseup 1 sleep 0.3; }

held=(0.05 0.12 0.18)

chord o
choose_file "$project" "Open Project"
wait_for_line "Loader::OpenProject() -> $project" 30 "$log" || fail "the project did not open"
[ -n "$(wait_for_window "Velmora - clicks.vlproj" 30)" ] || fail "the opened project's title did not show"
away
until_true "settled $view" 30 || fail "the view does not settle after opening"

# The square: the middle of its yellow pixels, in screen coordinates, once the view draws it (a slow build draws
# the plan's objects some frames after the view has settled).
find_square() {
    shot "$work/square.png" "$view"
    read -r sx sy < <(pixels "$work/square.png" | awk -v x0=$((ox + 4)) -v y0=$((oy + 64)) '
        $3 > 120 && $4 > 120 && $5 < 90 && $3 - $5 > 60 { n++; x += $1; y += $2 }
        END { if (n >= 60) printf "%d %d\n", x0 + x / n, y0 + y / n }')
    [ -n "${sy:-}" ]
}
until_true find_square 30 || fail "the square does not show in the top view"
square="24x24+$((sx - 12))+$((sy - 12))"

# The Misc layer current (its row in the hierarchy), so that its shapes take the clicks; Escape between the clicks
# takes the selection away.
click 70 305
yellow() { convert "$1" -fx "min(r, g) - b" -format "%[fx:int(1000 * mean)]" info:; }
for hold in "${held[@]}"; do
    xdotool mousemove $((ox + vw - 40)) $((oy + 80)) key Escape
    away
    until_true "settled $view" 10 || fail "the view does not settle before the click held $hold s"
    shot "$work/square-$hold-before.png" "$square"
    idle_click "$sx" "$sy" "$hold"
    away
    selected() {
        shot "$work/square-$hold.png" "$square" &&
            [ "$(yellow "$work/square-$hold.png")" -ge $(($(yellow "$work/square-$hold-before.png") + 150)) ]
    }
    until_true selected 10 || fail "a click held $hold s does not select the square (yellow \
$(yellow "$work/square-$hold-before.png"), then $(yellow "$work/square-$hold.png") of 1000)"
    echo "a click held $hold s selected the square"
done
# A drag of 30 pixels over the view, beside the square, selects nothing: the inspector keeps the project's panel.
xdotool mousemove $((ox + vw - 40)) $((oy + 80)) key Escape
away
inspector="240x40+1033+88"
until_true "settled $inspector" 10 || fail "the inspector does not settle"
shot "$work/inspector-before.png" "$inspector"
xdotool mousemove $((sx + 120)) $((sy + 60)) sleep 5 mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool sleep 0.05 mousemove $((sx + 120 + step * 5)) $((sy + 60))
done
xdotool sleep 0.1 mouseup 1 sleep 0.5
away
until_true "settled $inspector" 10 || fail "the inspector does not settle after the drag"
shot "$work/inspector-after.png" "$inspector"
same "$work/inspector-after.png" "$work/inspector-before.png" || fail "a drag of 30 pixels selected something"
echo "a drag of 30 pixels selected nothing"
xdotool mousemove $((ox + vw - 40)) $((oy + 80)) key Escape

# The path finder (I) picks the start first; each click sets it (the start's position row in the panel changes),
# and Space twice goes round to picking the start again.
start_row="240x30+1033+238"
xdotool key i
until_true "settled 240x300+1033+85" 20 || fail "the path finder's panel does not settle"
k=0
for hold in "${held[@]}"; do
    k=$((k + 1))
    shot "$work/start-$hold-before.png" "$start_row"
    idle_click $((ox + vw / 4 + k * 60)) $((oy + vh - 80)) "$hold"
    away
    start_set() { shot "$work/start-$hold.png" "$start_row" && ! same "$work/start-$hold.png" "$work/start-$hold-before.png"; }
    until_true start_set 10 || fail "a click held $hold s does not set the path finder's start"
    echo "a click held $hold s set the path finder's start"
    xdotool mousemove $((ox + vw - 40)) $((oy + 80)) key space sleep 0.3 key space sleep 0.3
done
xdotool key Escape

quit_discarding
[ -z "${KEEP_WORK:-}" ] || failed=1
