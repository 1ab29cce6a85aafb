#!/usr/bin/env bash
# Drives the studio as a user under openbox (1280x800): signs in and, by $2,
#   shows    imports three squares of about 30 m, written in longitude and latitude, into the Block layer
#            through File > Import > GeoJSON and confirms the project CRS it is offered: the perspective and top
#            views show them at once; then selects the first and presses F: each of the four views changes;
#   crs      imports ogr2ogr's GeoJSON of Luxembourg, Belgium and the Netherlands ($3, CRS84) into the project
#            without a CRS: Cancel of the CRS offer imports nothing; Confirm gives the project EPSG:32631 with its
#            origin at the file's centre (cs2cs) and the countries in metres around it (the saved file, jq);
#   open     opens the same file as a project (Ctrl+O): a toast shows in the bottom-right corner;
#   broken   imports a GeoJSON file cut in the middle: a toast shows in the bottom-right corner.
# Screenshots stay in the work folder when a check fails. Every wait polls the log or the screen.
set -u
exe="$1"
case_name="$2"
fixture="$3"
source "$(dirname "$0")/studio-display.sh"
session_work
start_studio "$exe"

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
    # The menu must show before it is walked: a click made on a slow frame can go unseen, and is made again.
    local attempt menu="170x300+66+55"
    for attempt in 1 2 3 4; do
        [ "$attempt" = 4 ] && fail "the File menu does not open"
        until_true "settled $menu" 20 || continue
        cp "$work/settle-b.png" "$work/menu-closed.png"
        click 89 37
        until_true "settled 600x500+0+25 && shot \"$work/menu.png\" $menu &&
            ! same \"$work/menu.png\" \"$work/menu-closed.png\"" 10 && break
    done
    hover 100 265
    hover 180 265
    hover 260 294
    hover 280 294
    hover 350 294
    hover 420 294
    click 414 323
    choose_file "$1" "Import GeoJSON"
}
# The four views of layout mode 6, from the rectangles the log gives (from the bottom edge): `regions` below each
# view's name, clear of its edges, and the views' corners in x0s, y0s.
four_views() {
    chord 5
    wait_for_line "ScreenLayouts -> mode : 6," 30 "$log" || fail "Ctrl+5 did not give layout mode 6"
    local views view x y w h
    views=$(grep -o "ScreenLayouts -> mode : 6, views :.*" "$log" | tail -1)
    regions=()
    x0s=()
    y0s=()
    for view in 0 1 2 3; do
        read -r x y w h < <(echo "$views" | grep -o " $view:([^)]*)" | sed 's/.*(//; s/)//; s/,/ /g' |
            awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
        [ -n "${h:-}" ] || fail "no rectangle of view $view"
        regions+=("$((w - 8))x$((h / 2 - 8))+$((x + 4))+$((800 - y - h / 2 + 4))")
        x0s+=("$x")
        y0s+=("$((y + h))")
    done
}
# Answers the project CRS offer the import makes, once it shows: $1 Confirm or Cancel, the buttons of the
# question in the middle of the screen.
answer_crs() {
    local offers="FileAction::ImportGeoJSON() -> offers the project CRS"
    until_true '[ "$(grep -c "$offers" "$log")" -gt "${answered:-0}" ]' 30 || fail "no project CRS offered"
    answered=$(grep -c "$offers" "$log")
    until_true 'settled 400x300+440+250' 10 || fail "the question does not settle"
    shot "$work/question-$answered.png" 400x300+440+250
    if [ "$1" = Confirm ]; then
        click 720 510
    else
        click 560 510
    fi
}

case "$case_name" in
shows)
    # Three squares of about 30 m, 72 m apart, in longitude and latitude: the project takes the CRS it is offered,
    # with its origin on the middle square, under the camera.
    squares="$work/squares.geojson"
    {
        printf '{"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:OGC:1.3:CRS84"}}, "features": ['
        for k in -1 0 1; do
            read -r x0 y0 x1 y1 < <(awk -v k="$k" 'BEGIN { x = 6.13 + 0.001 * k; printf "%.6f %.6f %.6f %.6f", x - 0.0002, 49.60987, x + 0.0002, 49.61013 }')
            [ "$k" = -1 ] || printf ', '
            printf '{"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates": [[[%s, %s], [%s, %s], [%s, %s], [%s, %s], [%s, %s]]]}}' \
                "$x0" "$y0" "$x1" "$y0" "$x1" "$y1" "$x0" "$y1" "$x0" "$y0"
        done
        printf ']}'
    } >"$squares"
    four_views
    until_true "settled ${regions[0]}" 30 || fail "the views do not settle"
    for view in 0 1 2 3; do
        shot "$work/view$view-before.png" "${regions[$view]}"
    done

    import_geojson "$squares"
    answer_crs Confirm
    wait_for_line "ImporterGeoJSON<json>::importAs() -> /" 30 "$log" || fail "the import did not end"
    # At once, before any F: the perspective and top views show the squares in the Block layer's pink (red and
    # blue alike, over green), which neither the grey grid nor the red and blue axes have.
    changed() {
        settled "${regions[$1]}" || return 1
        shot "$work/view$1-$2.png" "${regions[$1]}"
        ! same "$work/view$1-$3.png" "$work/view$1-$2.png"
    }
    pink() { convert "$1" -fx "r - g > 0.06 && b - g > 0.06 && abs(r - b) < 0.12" -format "%[fx:int(1000 * mean)]" info:; }
    shows_squares() {
        settled "${regions[$1]}" || return 1
        shot "$work/view$1-imported.png" "${regions[$1]}"
        [ "$(pink "$work/view$1-imported.png")" -ge 20 ]
    }
    for view in 0 1; do
        [ "$(pink "$work/view$view-before.png")" -lt 20 ] || fail "view $view is pink before the import"
        until_true "shows_squares $view" 30 ||
            fail "view $view does not show the imported squares ($(pink "$work/view$view-imported.png") of 1000 pink)"
    done
    for view in 2 3; do
        until_true "settled ${regions[$view]}" 30 || fail "view $view does not settle"
        shot "$work/view$view-imported.png" "${regions[$view]}"
    done
    # Block shows its three items once opened; the first one is selected, and F frames it in every view.
    click 32 205
    until_true 'settled 240x100+8+195' 10 || fail "the hierarchy does not settle"
    click 90 230
    hover $((x0s[0] + 60)) $((800 - y0s[0] + 60))
    xdotool keydown f sleep 0.2 keyup f
    for view in 0 1 2 3; do
        until_true "changed $view framed imported" 30 || fail "F did not move view $view to the selected square"
    done
    echo "the imported squares showed at once, and F framed the first in every view"
    ;;
crs)
    offered="FileAction::ImportGeoJSON() -> offers the project CRS : EPSG:32631"
    import_geojson "$fixture"
    answer_crs Cancel
    wait_for_line "no project CRS, nothing imported" 30 "$log" || fail "Cancel did not end the import"
    import_geojson "$fixture"
    answer_crs Confirm
    wait_for_line "FileAction::ImportGeoJSON() -> project CRS applied : EPSG:32631" 30 "$log" ||
        fail "Confirm did not give the project the CRS"
    wait_for_line "ImporterGeoJSON<json>::importAs() -> /" 30 "$log" || fail "the import did not end"
    saved="$work/benelux.vlproj"
    save_as "$saved"
    # The origin is the centre of the file's positions in UTM zone 31, in whole metres (cs2cs as the oracle).
    read -r east north < <(jq -r '[.features[].geometry.coordinates | .. | arrays | select(length == 2 and (.[0] | type) == "number")] |
        "\((map(.[1]) | (min + max) / 2)) \((map(.[0]) | (min + max) / 2))"' "$fixture" |
        cs2cs -f %.6f EPSG:4326 EPSG:32631 | awk '{ printf "%.0f %.0f\n", $1, $2 }')
    [ -n "${north:-}" ] || fail "cs2cs gave no origin"
    [ "$(jq -r '.crs.code' "$saved")" = EPSG:32631 ] || fail "the saved project's CRS is $(jq -c '.crs' "$saved")"
    [ "$(jq -c '.crs.offset' "$saved")" = "[$east,0,-$north]" ] ||
        fail "the saved origin is $(jq -c '.crs.offset' "$saved"), not [$east,0,-$north]"
    # The three countries once, in metres around the origin: hundreds of kilometres across, not degrees.
    count=$(jq '[.. | objects | select(.type? == "GeometryItem")] | length' "$saved")
    [ "$count" = 3 ] || fail "$count geometry items saved, not 3: the cancelled import added some"
    span=$(jq '[.. | objects | select(.type? == "GeometryItem") | .. | numbers] | (max - min)' "$saved")
    awk -v s="$span" 'BEGIN { exit !(s > 100000 && s < 1000000) }' || fail "the items span $span, not metres"
    echo "the project took EPSG:32631 with its origin at the file's centre, after a cancelled offer"
    ;;
open | broken)
    until_true "settled 1280x800+0+0" 30 || fail "the screen does not settle"
    # A stretch of the perspective view under the middle of the dialog, which the failure leaves alone (its log
    # lines move the message window's rows, its toast is at the bottom right): once it is back the dialog is gone.
    clear_of_dialog="300x100+490+300"
    # A slow start draws the view after the rest of the screen, and a loaded machine can stall for seconds on a
    # frame that still shows the landing's blue there, or nothing: wait for the view's own dark grey grid, standing
    # still.
    until_true 'settled "$clear_of_dialog" && [ "$(convert "$work/settle-b.png" \
        -format "%[fx:mean>0.02 && mean<0.4 && abs(mean.b-mean.r)<0.05]" info:)" = 1 ]' 60 ||
        fail "the view does not show"
    shot "$work/clear-before.png" "$clear_of_dialog"
    title="Not Imported"
    [ "$case_name" = open ] && title="Not Opened"
    errors=$(toasts_said Error "$title")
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
    wait_for_toast Error "$title" "$errors" || fail "no error toast says the action failed"
    echo "the failure shows in a toast"
    ;;
*)
    fail "unknown case"
    ;;
esac
[ -z "${KEEP_WORK:-}" ] || failed=1
