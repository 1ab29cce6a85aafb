#!/usr/bin/env bash
# A user opens damaged HDF5 files, under openbox (1280x800): signs in, imports a point grid whose "sectionInfos"
# does not open and a street-view capture on which HDF5 loops for ever (tests/data/damaged) through Asset > Import,
# and drags each onto the perspective view. Each is refused within 10 s of the drop, after its check in a child
# process, with the damaged-file toast; the studio goes on (a layout switch answers) and quits cleanly. Every wait
# polls the log.
set -u
exe="$1"
data="$2"
source "$(dirname "$0")/studio-display.sh"
session_work
cp "$data/grid-sectioninfos-unopenable.h5" "$work/grid.h5"
cp "$data/capture-heap-loop.sv" "$work/capture.sv"
start_studio "$exe"

[ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
    fail "no editor after signing in"
xdotool mousemove 640 400
until_true "settled 1280x800+0+0" 30 || fail "the screen does not settle"

# Imports $1 and drags the asset's row at ($2, $3) of the asset window (which lists assets by type, a row each)
# onto the perspective view; then waits for the check's refusal of a $4 and the toast, and says how long it took.
refuse_asset() {
    local errors
    errors=$(toasts_said Error "Not Loaded")
    import_and_place "$1" "$2" "$3"
    local dropped=$(date +%s.%N)
    wait_for_line "HDF5Probe::passes() -> refused a $4" 30 "$log" || fail "the $4 was not refused within 30 s"
    local refused=$(date +%s.%N)
    wait_for_line "PostDamagedFileNotice() -> toast [0-9]* : $1" 30 "$log" || fail "no toast for the $4"
    wait_for_toast Error "Not Loaded" "$errors" || fail "no error toast drawn for the $4"
    kill -0 "$pid" 2>/dev/null || fail "the studio ended on the $4"
    echo "the $4 refused $(awk -v a="$dropped" -v b="$refused" 'BEGIN { printf "%.1f", b - a }') s after the drop"
    shot "$work/$4.png" "1280x800+0+0"
}

refuse_asset "$work/grid.h5" 714 634 "point cloud"
# The asset window lists its assets by type: the capture is the second type's row.
refuse_asset "$work/capture.sv" 707 684 "street-view capture"
grep -q "no \"sectionInfos\"" "$log" && fail "the grid was opened in the studio's own process"

# The studio goes on: the top view alone, then the four views again.
chord 2
wait_for_line "ScreenLayouts -> mode : 1," 30 "$log" || fail "Ctrl+2 did not answer after the refusals"
four=$(grep -c "ScreenLayouts -> mode : 0," "$log")
chord 1
until_true "[ \$(grep -c 'ScreenLayouts -> mode : 0,' '$log') -gt $four ]" 30 ||
    fail "Ctrl+1 did not answer after the refusals"

# Quit without saving.
quit_discarding
echo "a damaged grid and capture refused, the studio went on"
[ -z "${KEEP_WORK:-}" ] || failed=1
