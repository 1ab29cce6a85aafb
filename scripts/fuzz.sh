#!/usr/bin/env bash
# Builds the fuzz targets apart from the main build (into build-fuzz/, or $FUZZ_BUILD_DIR) with clang's libFuzzer
# and runs each one briefly from its seed corpus: $FUZZ_SECONDS seconds each, 8 by default, from random seed
# $FUZZ_SEED (1 by default, so a CI run repeats the same sequence of inputs as far as it gets). A crash, a sanitizer
# report or a hang fails the script; the log and the input that did it stay in the work folder it names.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-8}"
targets=(FileNameFuzz ShapeOpsFuzz CompositionFuzz ArteryFontFuzz SchemaFuzz ProjectReaderFuzz GeoJSONImportFuzz
    PLYReaderFuzz PCDReaderFuzz GltfImportFuzz RouteReaderFuzz PreferenceReaderFuzz VisualFSMReaderFuzz POIAtlasFuzz CaptureProbeFuzz
    IconFieldFuzz)
# Seconds one input may take, where a target's work must stay short whatever the input (10 for the others): the
# costliest icon field within its bounds takes about 3 s under the sanitizers.
declare -A timeouts=([IconFieldFuzz]=6)

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is missing (scripts/install-deps.sh installs clang and libclang-rt-14-dev)"
    exit 1
fi

start=$(date +%s)
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"
built=$(date +%s)

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-fuzz-XXXXXX")"
# The targets run the studio's own readers, which may look for settings and caches under the user's home: they get
# folders of their own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
# Leaks inside system libraries are not ours (scripts/lsan.supp names each).
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    # New inputs go to the work folder, the seeds are only read; the outer timeout bounds a run that hangs.
    if timeout $((seconds + 60)) "$build/$target" -max_total_time="$seconds" -seed="${FUZZ_SEED:-1}" -timeout="${timeouts[$target]:-10}" -rss_limit_mb=2048 \
        -artifact_prefix="$work/$target-" "$work/$target" "$root/fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
        echo "fuzz: $target $(grep -E '^Done [0-9]+ runs' "$work/$target.log" || echo done)"
    else
        echo "fuzz: $target FAILED (log and input in $work)"
        tail -n 40 "$work/$target.log"
        status=1
    fi
done
if [ "$status" -eq 0 ]; then
    rm -rf "$work"
fi
echo "fuzz: build took $((built - start)) s, runs $(($(date +%s) - built)) s"
exit "$status"
