#!/usr/bin/env bash
# A user starts the studio and sees the landing at once: the first picture of the landing (the field and the
# sign-in form) is on screen within 0.75 s of the window mapping (3 s in a build that is not Release: $2 names the
# build type), the median of three starts that find the shader cache the first start left, as every start after a
# user's first does; the first start, which compiles every shader, within 5 s (20 s). The whole font atlas follows
# the first picture in every start (its DEBUG line comes after) and does come. On failure the work folder keeps
# the log and the screenshots.
set -u
exe="$1"
bound=0.75
first_bound=5.0
if [ "${2:-Release}" != Release ]; then
    # The sanitizers and -O1 make every step several times slower.
    bound=3.0
    first_bound=20.0
fi
source "$(dirname "$0")/studio-display.sh"
session_work
start_display
export VELMORA_LOG_LEVEL=1

fail() {
    failed=1
    echo "FAILED: $1"
    import -window root "$work/failed.png" 2>/dev/null && echo "screenshot: $work/failed.png"
    [ -f "$work/log" ] && tail -20 "$work/log"
    exit 1
}

now() { date +%s.%N; }
# The window of process $1, once it is mapped.
mapped() { id=$(xdotool search --pid "$1" 2>/dev/null | head -1) && [ -n "$id" ] &&
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# Something other than black in the middle of the screen, where the form sits over the field.
drawn() { [ "$(import -window root -crop 320x200+480+300 -resize 25% -format '%[fx:mean>0.03]' info: 2>/dev/null)" = 1 ]; }

# One start ($1 names its screenshot; $2 "keep" leaves the studio running): sets `seconds`, from the window mapping
# to its first picture, and `atlas`, whether the whole font atlas was in by then.
start() {
    : >"$work/log"
    "$exe" >"$work/log" 2>&1 &
    pid=$!
    until_true "mapped $pid" 60 || fail "the main window did not map"
    local mapped_at drawn_at
    mapped_at=$(now)
    until_true drawn 60 || fail "the landing did not show"
    drawn_at=$(now)
    # The program's own order of its first drawn frame and the whole atlas: the screen poll above may notice the
    # picture only after a worker has finished the atlas, on a loaded machine.
    local atlas_line frame_line
    atlas_line=$(grep -n -m1 "font atlas complete" "$work/log" | cut -d: -f1)
    frame_line=$(grep -n -m1 "rendered frames : 1$" "$work/log" | cut -d: -f1)
    atlas=later
    [ -n "$atlas_line" ] && { [ -z "$frame_line" ] || [ "$atlas_line" -lt "$frame_line" ]; } && atlas=before
    import -window root "$work/landing-$1.png" 2>/dev/null
    seconds=$(awk -v a="$mapped_at" -v b="$drawn_at" 'BEGIN { printf "%.2f", b - a }')
    [ "${2:-}" = keep ] || quit
}

quit() {
    kill -TERM "$pid"
    wait_for_exit "$pid" 30
    [ "$status" = 0 ] || fail "the studio ended with status $status"
    pid=""
}

start cold
first=$seconds
awk -v t="$first" -v b="$first_bound" 'BEGIN { exit !(t < b) }' ||
    fail "the first start showed the landing ${first} s after mapping, over ${first_bound} s"
[ -d "$XDG_CACHE_HOME/mesa_shader_cache" ] || echo "note: no shader cache was written; the starts below compile too"
times=()
atlases=()
for run in 1 2 3; do
    start "warm-$run" "$([ "$run" = 3 ] && echo keep)"
    times+=("$seconds")
    atlases+=("$atlas")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
echo "first start: ${first} s; later starts: ${times[*]} s (median ${median} s) from mapping to the landing"
awk -v t="$median" -v b="$bound" 'BEGIN { exit !(t < b) }' ||
    fail "the landing showed ${median} s after the window mapped (the median of three), over ${bound} s"
case " ${atlases[*]} " in
*" before "*) fail "a start showed the landing only once the whole font atlas was in (${atlases[*]})" ;;
esac
wait_for_line "font atlas complete" 60 "$work/log" || fail "the whole font atlas never came"
quit
echo "the landing shows at once"
