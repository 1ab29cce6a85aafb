#!/usr/bin/env bash
# What the studio costs while nothing happens, on the real program under its own Xvfb (llvmpipe): the share of one
# core over 10 s on the landing, with the landing minimised, and in the signed-in editor with the pointer in the
# window's corner and then resting over the 3D view, each beside the peer (a bare SDL window blocked in
# SDL_WaitEvent, bench/BareWindowIdleBench), the frames drawn meanwhile (DEBUG lines of the frame driver) and the
# peak resident size (VmHWM) over the whole run and on the landing before signing in. Targets: landing under 10 % of
# a core, editor under 1 % both ways, no frame drawn in the idle editor, peak resident size under 250 MiB.
# Usage: bench/studio-idle.sh [build folder]   (build/ by default)
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
exe="$build/src/studio/velmora"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" bash "$0" "$@"
fi
# The sign-in and the map need the session's own AR and tile servers, as the session tests have them.
export VELMORA_AR_SERVER="${VELMORA_AR_SERVER:-$build/src/ar-server/velmora-ar-server}"
export VELMORA_TILE_SERVER="${VELMORA_TILE_SERVER:-$build/src/tile-server/velmora-tile-server}"
work="$(mktemp -d)"
trap 'kill -KILL ${pid:-0} 2>/dev/null; rm -rf "$work"' EXIT
source "$root/tests/studio/studio-display.sh"
private_settings "$work"
export VELMORA_LOG_LEVEL=1
seconds=10
ticks=$(getconf CLK_TCK)

hwm_mib() { awk '/VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rendered() { grep -o "rendered frames : [0-9]*" "$work/log" | tail -1 | grep -o "[0-9]*$" || echo 0; }
# Share of one core used by process $1 over $seconds s, and the frames drawn meanwhile.
measure() {
    local before after frames_before
    before=$(cpu_ticks "$1")
    frames_before=$(rendered)
    sleep "$seconds"
    after=$(cpu_ticks "$1")
    echo "$(awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / t / s }')" \
        "$(($(rendered) - frames_before))"
}

peer=$("$build/bench/BareWindowIdleBench" --benchmark_filter=BM_BareWindowIdle 2>/dev/null |
    grep -o "core_percent=[0-9.]*[a-z]*" | head -1 | cut -d= -f2)
peer=${peer:-0}
peer=$(awk -v p="$peer" 'BEGIN { if (p ~ /m$/) p = substr(p, 1, length(p) - 1) / 1000; printf "%.3f", p }')

"$exe" >"$work/log" 2>&1 &
pid=$!
[ -n "$(wait_for_window "Velmora - New Project")" ] || { echo "no window"; tail "$work/log"; exit 1; }
wait_for_line "ScreenLayouts -> mode : -1" 60 "$work/log" || { echo "no landing"; exit 1; }
# The landing draws its field 7 times a second until 5 s have gone by without input (the pointer's entering the
# window as it maps counts), then 1.5 times a second.
sleep 6
read -r landing landing_frames < <(measure $pid)
window=$(wait_for_window "Velmora - New Project")
# Without a window manager nothing iconifies: unmapping is what minimising does to an X window.
xdotool windowunmap "$window"
sleep 1
read -r minimised minimised_frames < <(measure $pid)
xdotool windowmap "$window"
sleep 1
xdotool windowfocus "$window" 2>/dev/null
sleep 2
landing_hwm=$(hwm_mib $pid)
read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
sign_in $((width / 2 - 25)) $((height / 2 - 30)) $((width / 2 - 25)) $((height / 2 + 38)) "$work/log" ||
    { echo "no editor after signing in"; tail "$work/log"; exit 1; }
xdotool mousemove $((width - 2)) $((height - 2))
# The idle passes slow down to 5 a second within 4 s of the last change, and to 1 a second within 9 s.
sleep 11
read -r editor editor_frames < <(measure $pid)
# The pointer comes to rest over the 3D view (the middle of the window), which then hovers nothing.
xdotool mousemove $((width / 2)) $((height / 2))
sleep 11
read -r resting resting_frames < <(measure $pid)
hwm=$(hwm_mib $pid)
kill -TERM $pid
wait_for_exit $pid 30

ratio() { awk -v a="$1" -v b="$peer" 'BEGIN { if (b > 0) printf "%.0f", a / b; else print "inf" }'; }
echo "peer (bare SDL window in SDL_WaitEvent): $peer % of a core"
echo "landing:           $landing % of a core (${seconds} s), $landing_frames frames drawn, ratio $(ratio "$landing")"
echo "landing minimised: $minimised % of a core (${seconds} s), $minimised_frames frames drawn, ratio $(ratio "$minimised")"
echo "editor idle:       $editor % of a core (${seconds} s), $editor_frames frames drawn, ratio $(ratio "$editor")"
echo "editor, pointer resting over the view: $resting % of a core (${seconds} s), $resting_frames frames drawn," \
    "ratio $(ratio "$resting")"
echo "peak resident size (VmHWM): $hwm MiB (on the landing before signing in: $landing_hwm MiB)"
