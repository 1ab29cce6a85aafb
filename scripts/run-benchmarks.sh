#!/usr/bin/env bash
# Runs every benchmark program of a build (build/, or $BUILD_DIR) once, each benchmark for a short time
# ($BENCH_MIN_TIME seconds, 0.01 by default), so a benchmark that crashes or fails fails the script. The numbers
# of such a run mean little: measure in a Release build with a longer time. Arguments go to every program
# (--benchmark_filter=..., --benchmark_min_time=...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
min_time="${BENCH_MIN_TIME:-0.01}"

# Benchmarks that draw need an X display: without one, the whole run goes under one Xvfb.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash "$0" "$@"
fi

shopt -s nullglob
programs=("$build"/bench/*Bench)
if [ ${#programs[@]} -eq 0 ]; then
    echo "benchmarks: none built in $build/bench"
    exit 1
fi

# The streaming benchmark converts a 2 GB file unless told otherwise: a brief run takes 256 MB (set
# VELMORA_STREAMING_BENCH_MB=2048 to measure the full size).
export VELMORA_STREAMING_BENCH_MB="${VELMORA_STREAMING_BENCH_MB:-256}"
# The Potree benchmark writes a set of 50,000,000 points unless told otherwise: a brief run takes 1,000,000.
export VELMORA_POTREE_BENCH_POINTS="${VELMORA_POTREE_BENCH_POINTS:-1000000}"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-XXXXXX")"
# The programs run the studio's own code, which keeps settings, documents, caches and data under the user's home:
# they get folders of their own, so a run leaves the caller's home as it was.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
# The programs run side by side, as many as there are processors ($BENCH_JOBS): most of a brief run is each
# program's set-up, and the numbers of such a run are not read.
jobs="${BENCH_JOBS:-$(nproc)}"
run_one() {
    local program="$1" name start
    name="$(basename "$program")"
    start=$SECONDS
    if timeout 900 "$program" --benchmark_min_time="$min_time" "${@:2}" >"$work/$name.log" 2>&1; then
        echo "benchmarks: $name ran in $((SECONDS - start)) s"
    else
        echo "benchmarks: $name FAILED (exit $?), its output:"
        tail -n 40 "$work/$name.log"
        touch "$work/failed"
    fi
}
running=0
for program in "${programs[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_one "$program" "$@" &
    running=$((running + 1))
done
wait
if [ -e "$work/failed" ]; then
    exit 1
fi
rm -rf "$work"
