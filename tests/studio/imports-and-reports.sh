#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in and, by $2,
#   frames   imports three polygons (ogr2ogr's GeoJSON of Luxembourg, Belgium and the Netherlands, $3) into the
#            Block layer through File > Import > GeoJSON, selects the first, presses F: each of the four views shows
#            something else than before;
#   open     opens the same file as a project (Ctrl+O): a toast shows in the bottom-right corner;
#   broken   imports a GeoJSON file cut in the middle: a toast shows in the bottom-right corner.
# Screenshots stay in the work folder when a check fails. Every wait polls the log or the screen.
set -u
exe="$1"
case_name="$2"
fixture="$3"
source "$(dirname "$0")/studio-display.sh"
session_work
export VELMORA_LOG_LEVEL=1
start_display
start_openbox 30 || { echo "openbox did not start"; exit 1; }
log="$work/log"
"$exe" >"$log" 2>&1 &
pid=$!

fail() {
    echo "FAILED ($case_name): $1"
    import -window root "$work/failed.png" 2>/dev/null
    grep -E "W/|E/|F/" "$log" | tail -10
    failed=1
    exit 1
}
# Moves the pointer and waits for the menus to stand still: a loaded machine opens a submenu frames later.
hover() {
    xdotool mousemove "$1" "$2"
    until_true 'settled 600x500+0+25' 10 || fail "the menus do not settle at ($1, $2)"
}

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 700

# File > Import > GeoJSON > Stage > Block, then the file.
import_geojson() {
    click 89 37
    until_true 'settled 600x500+0+25' 10 || fail "the File menu does not settle"
    hover 100 265
    hover 180 265
    hover 260 294
    hover 280 294
    hover 350 294
    hover 420 294
    click 414 323
    choose_file "$1" "Import GeoJSON"
}
# The toast corner: the lower part of the empty property window, above the status bar.
corner="230x150+1035+610"
toast_shown() {
    shot "$work/corner.png" "$corner" && ! same "$work/corner.png" "$work/corner-before.png"
}

case "$case_name" in
frames)
    # The four views of layout mode 6 before the import, from the rectangles the log gives (from the bottom edge).
    chord 5
    wait_for_line "ScreenLayouts -> mode : 6," 30 "$log" || fail "Ctrl+5 did not give layout mode 6"
    views=$(grep -o "ScreenLayouts -> mode : 6, views :.*" "$log" | tail -1)
    regions=()
    for view in 0 1 2 3; do
        read -r x y w h < <(echo "$views" | grep -o " $view:([^)]*)" | sed 's/.*(//; s/)//; s/,/ /g' |
            awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
        [ -n "${h:-}" ] || fail "no rectangle of view $view"
        # Below the view's name, clear of its edges.
        regions+=("$((w - 8))x$((h / 2 - 8))+$((x + 4))+$((800 - y - h / 2 + 4))")
    done
    until_true "settled ${regions[0]}" 30 || fail "the views do not settle"
    for view in 0 1 2 3; do
        shot "$work/view$view-before.png" "${regions[$view]}"
    done
    chord 1
    wait_for_line "ScreenLayouts -> mode : 0," 30 "$log" || fail "Ctrl+1 did not give layout mode 0"
    until_true 'settled 766x443+257+84' 30 || fail "the perspective view does not settle"

    import_geojson "$fixture"
    wait_for_line "ImporterGeoJSON<json>::importAs() -> /" 30 "$log" || fail "the import did not end"
    # Block shows its three items once opened; the first one is selected.
    click 32 205
    until_true 'settled 240x100+8+195' 10 || fail "the hierarchy does not settle"
    click 90 230
    hover 640 300
    xdotool keydown f sleep 0.2 keyup f
    chord 5
    wait_for_line "ScreenLayouts -> mode : 6," 30 "$log" || fail "Ctrl+5 did not give layout mode 6 again"
    moved() {
        settled "${regions[$1]}" || return 1
        shot "$work/view$1-after.png" "${regions[$1]}"
        ! same "$work/view$1-before.png" "$work/view$1-after.png"
    }
    for view in 0 1 2 3; do
        until_true "moved $view" 30 || fail "view $view shows the same after the import and F"
    done
    echo "three polygons imported and framed in every view"
    ;;
open | broken)
    until_true "settled 1280x800+0+0" 30 || fail "the screen does not settle"
    shot "$work/corner-before.png" "$corner"
    # A stretch of the perspective view under the middle of the dialog, which the failure leaves alone (its log
    # lines move the message window's rows, its toast is at the bottom right): once it is back the dialog is gone.
    clear_of_dialog="300x100+490+300"
    # A slow start draws the view after the rest of the screen: wait for it to show and stand still.
    until_true 'settled "$clear_of_dialog" && [ "$(convert "$work/settle-b.png" -format "%[fx:mean>0.02]" info:)" = 1 ]' 30 ||
        fail "the view does not show"
    shot "$work/clear-before.png" "$clear_of_dialog"
    if [ "$case_name" = open ]; then
        chord o
        choose_file "$fixture" "Open Project"
        wait_for_line "Loader::OpenProject() -> invalid format" 30 "$log" || fail "the open did not end"
    else
        head -c 700 "$fixture" >"$work/broken.geojson"
        import_geojson "$work/broken.geojson"
        wait_for_line "ImporterGeoJSON<json>::prepare() -> not a JSON document" 30 "$log" ||
            fail "the broken file was not refused"
    fi
    until_true 'shot "$work/clear.png" "$clear_of_dialog" && same "$work/clear.png" "$work/clear-before.png"' 30 ||
        fail "the dialog stays on the screen"
    until_true toast_shown 10 || fail "no toast says the action failed"
    echo "the failure shows in a toast"
    ;;
*)
    fail "unknown case"
    ;;
esac
[ -z "${KEEP_WORK:-}" ] || failed=1
