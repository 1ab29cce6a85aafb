#!/usr/bin/env bash
# Every change counts, and none is invented, driven as a user under openbox (1280x800): $1 is the studio, $2 the
# case. The user signs in and, after a save, makes one change; then Ctrl+Q must ask Save / Discard / Cancel
# (and the title shows "*"), or for the last case must not.
#   shape       a closed shape drawn in the top view (P), saved, then dragged by its inside with the select tool
#   vertex      the same shape, saved, then a vertex dragged with the shape editing tool (V)
#   usage       saved, then the "Misc" layer's Usage row in the inspector ("Semantic Area") ticked
#   recent      saved, then a new layer, then File > Open Recent > the saved file: the question comes first
#   fsm         saved, then a new state machine made in Window > VisualFSM Editor; Save at the question writes it
#   pointcloud  a point cloud placed and saved, the file opened again and Ctrl+Q at once: no question, status 0
# Every wait polls the log, the windows or the screen.
set -u
exe="$1"
case_name="$2"
source "$(dirname "$0")/studio-display.sh"
session_work
start_studio "$exe"
project="$work/changes.vlproj"
asked() { grep -c "AskUnsavedWork() -> asks before : $1" "$log"; }
# Ctrl+Q with the pointer over the views, and the question it must bring.
quit_asks() {
    local before
    before=$(asked Quit)
    xdotool mousemove 640 300
    chord q
    until_true '[ "$(asked Quit)" -gt "$before" ] || ! kill -0 "$pid" 2>/dev/null' 30 ||
        fail "Ctrl+Q neither asked nor ended the program after the $1"
    kill -0 "$pid" 2>/dev/null || fail "Ctrl+Q ended the program without asking after the $1"
    [ -n "$(wait_for_window "\*Velmora - changes.vlproj" 10)" ] || fail "the title does not mark the $1 as unsaved"
}
# The top view alone: `ox`, `oy` its top-left corner on the screen, `vw`, `vh` its size.
top_view() {
    chord 2
    wait_for_line "ScreenLayouts -> mode : 1," 30 "$log" || fail "Ctrl+2 did not give the top view"
    read -r vx vy vw vh < <(grep -o "ScreenLayouts -> mode : 1, views :.*" "$log" | tail -1 | grep -o " 1:([^)]*)" |
        sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
    [ -n "${vh:-}" ] || fail "no rectangle of the top view"
    ox=$vx
    oy=$((800 - vy - vh))
    view="$((vw - 8))x$((vh - 8))+$((ox + 4))+$((oy + 4))"
}
# A closed shape in the top view (the shape tool, P), then the select tool (A).
draw_shape() {
    top_view
    v1x=$((ox + 150)); v1y=$((oy + 120))
    v2x=$((ox + 350)); v2y=$((oy + 120))
    v3x=$((ox + 350)); v3y=$((oy + 250))
    v4x=$((ox + 150)); v4y=$((oy + 250))
    xdotool mousemove $((ox + vw - 60)) $((oy + 60))
    until_true "settled $view" 30 || fail "the top view does not settle"
    xdotool key p
    for vertex in "$v1x $v1y" "$v2x $v2y" "$v3x $v3y" "$v4x $v4y" "$v1x $v1y"; do
        read -r x y <<<"$vertex"
        click "$x" "$y"
    done
    xdotool mousemove $((ox + vw - 60)) $((oy + 60)) key a key Escape
    until_true "settled $view" 20 || fail "the view does not settle after the shape"
}
# A drag by the mouse from ($1, $2) to ($3, $4) over twenty frames' worth of steps.
drag() {
    xdotool mousemove "$1" "$2" sleep 0.3 mousedown 1 sleep 0.3
    for step in $(seq 1 20); do
        xdotool mousemove $(($1 + ($3 - $1) * step / 20)) $(($2 + ($4 - $2) * step / 20)) sleep 0.05
    done
    xdotool sleep 0.3 mouseup 1 sleep 0.3
}
saved_here() {
    save_as "$project"
    [ -n "$(wait_for_window "Velmora - changes.vlproj" 30)" ] || fail "the saved project's title did not show"
}

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 30 || fail "the screen does not settle"

case "$case_name" in
shape)
    draw_shape
    saved_here
    # Selected by a click inside, then dragged by its inside.
    click $((v1x + 60)) $((v1y + 50))
    until_true "settled $view" 20 || fail "the view does not settle after the click"
    shot "$work/selected.png" "$view"
    drag $((v1x + 60)) $((v1y + 50)) $((v1x + 160)) $((v1y + 110))
    until_true "settled $view && ! same \"$work/settle-b.png\" \"$work/selected.png\"" 30 ||
        fail "the drag did not move the shape"
    quit_asks "shape drag"
    ;;
vertex)
    draw_shape
    saved_here
    click $((v1x + 60)) $((v1y + 50))
    # The tool bar lights the shape editing tool's button once V has reached the studio.
    tools="480x24+395+56"
    xdotool mousemove $((ox + vw - 60)) $((oy + 60))
    until_true "settled $tools" 20 || fail "the tool bar does not settle before V"
    cp "$work/settle-b.png" "$work/tools-before.png"
    xdotool key v
    until_true "settled $tools && ! same \"$work/settle-b.png\" \"$work/tools-before.png\"" 20 ||
        fail "V did not light the shape editing tool"
    drag "$v2x" "$v2y" $((v2x + 80)) $((v2y - 50))
    quit_asks "vertex drag"
    ;;
usage)
    saved_here
    # The Misc layer's row, then the inspector's Usage section: its "Semantic Area" box.
    inspector="240x260+1033+90"
    shot "$work/no-layer.png" "$inspector"
    click 70 305
    until_true "settled $inspector && ! same \"$work/settle-b.png\" \"$work/no-layer.png\"" 20 ||
        fail "the inspector does not show the layer"
    cp "$work/settle-b.png" "$work/layer.png"
    click 1046 333
    until_true "settled $inspector && ! same \"$work/settle-b.png\" \"$work/layer.png\"" 20 ||
        fail "the Semantic Area box did not change"
    quit_asks "Usage row"
    ;;
recent)
    saved_here
    # A new layer: the stage row's "New Layer" button, its name and Confirm.
    box="330x110+476+358"
    shot "$work/no-box.png" "$box"
    xdotool mousemove 208 130 sleep 0.5
    click 208 130
    until_true "settled $box && ! same \"$work/settle-b.png\" \"$work/no-box.png\"" 20 || fail "no New Layer box"
    click 640 416
    xdotool type --delay 90 "Recent Layer"
    click 720 450
    [ -n "$(wait_for_window "\*Velmora - changes.vlproj" 30)" ] || fail "the title does not mark the new layer"
    # File > Open Recent > the saved file, the menu made again if a slow frame lost a click.
    before=$(asked "Open Project")
    menu="180x40+240+130"
    for attempt in 1 2 3; do
        shot "$work/no-menu.png" "$menu"
        click 89 37
        xdotool mousemove 102 146 sleep 0.5 mousemove 200 146 sleep 0.3 mousemove 300 146
        until_true "settled $menu && ! same \"$work/settle-b.png\" \"$work/no-menu.png\"" 10 && break
        xdotool key Escape
    done
    click 300 146
    until_true '[ "$(asked "Open Project")" -gt "$before" ]' 30 ||
        fail "Open Recent replaced the changed project without asking"
    grep -q "Loader::OpenProject() -> $project" "$log" && fail "the project was opened before the answer"
    ;;
fsm)
    saved_here
    jq -e '.appendices | any(.fsm? == {})' "$project" >/dev/null || fail "the saved project holds no empty \"fsm\""
    # Window > VisualFSM Editor.
    canvas="600x380+300+130"
    until_true "settled $canvas" 30 || fail "the view does not settle"
    cp "$work/settle-b.png" "$work/no-editor.png"
    open_fsm_editor || fail "the state-machine editor did not open"
    until_true "settled $canvas && ! same \"$work/settle-b.png\" \"$work/no-editor.png\"" 30 ||
        fail "the state-machine editor does not cover the view"
    # The empty canvas's "Create New FSM" button, then the box's name field, a name and Confirm.
    box="330x170+476+325"
    shot "$work/no-box.png" "$box"
    click 397 131
    until_true "settled $box && ! same \"$work/settle-b.png\" \"$work/no-box.png\"" 20 || fail "no Create New FSM box"
    cp "$work/settle-b.png" "$work/box.png"
    click 640 388
    xdotool type --delay 90 "Door"
    click 720 477
    until_true "settled $box && ! same \"$work/settle-b.png\" \"$work/box.png\"" 20 || fail "the box did not close"
    # The editor's close button: the main shortcuts do not reach the program while its window has the keys.
    shot "$work/editor.png" "$canvas"
    close_fsm_editor "settled $canvas && ! same \"$work/settle-b.png\" \"$work/editor.png\"" ||
        fail "the close button did not close the editor"
    quit_asks "new state machine"
    # Save, the question's first button: the machine is written and the program ends.
    until_true "settled 400x100+480+380" 20 || fail "the question does not settle"
    click 548 434
    wait_for_exit "$pid" 60
    pid=""
    [ "$status" -eq 0 ] || fail "Save at the question ended with status $status"
    jq -e '.appendices | any(.fsm? == {}) | not' "$project" >/dev/null ||
        fail "the saved project still holds an empty \"fsm\""
    jq -e '[.. | strings | select(. == "Door")] | length > 0' "$project" >/dev/null ||
        fail "the saved project does not hold the new machine"
    ;;
pointcloud)
    /usr/bin/python3 - "$work/cloud.ply" <<'PLY' || fail "the cloud could not be written"
import struct, sys
n = 20000
record = struct.Struct("<fffBBB")
data = bytearray(record.size * n)
for i in range(n):
    x, z = (i % 200) * 0.1 - 10, (i // 200) * 0.2 - 10
    record.pack_into(data, i * record.size, x, 0.5 * ((i % 7) - 3), z, 255, (i * 3) % 256, 40)
with open(sys.argv[1], "wb") as f:
    f.write(("ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
             "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n"
             % n).encode())
    f.write(data)
PLY
    # The asset's row, once drawn, dragged onto the perspective view.
    import_and_place "$work/cloud.ply" 714 634
    wait_for_line "\[Streaming\]\[cloud\] The data has been processed, reaching 100.00%" 60 "$log" ||
        fail "the conversion did not finish"
    saved_here
    jq -e '[.. | objects | select(.type? == "PointCloudItem")] | length == 1' "$project" >/dev/null ||
        fail "the saved project holds no point cloud"
    # Opened again from its file (the project equals it: no question), then Ctrl+Q at once.
    xdotool mousemove 640 300
    chord o
    choose_file "$project" "Open Project"
    wait_for_line "Loader::OpenProject() -> $project" 30 "$log" || fail "the project did not open again"
    until_true "[ \$(grep -c 'The data has been processed, reaching 100.00%' \"$log\") -ge 2 ]" 60 ||
        fail "the reopened cloud was not read"
    xdotool mousemove 640 300
    chord q
    wait_for_exit "$pid" 60
    pid=""
    [ "$status" -eq 0 ] || fail "Ctrl+Q ended with status $status"
    [ "$(asked Quit)" -eq 0 ] || fail "Ctrl+Q asked about changes of a project just opened from its file"
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
echo "keeps-every-change ($case_name): passed"
