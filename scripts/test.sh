#!/usr/bin/env bash
# Installs what is needed, builds with light optimisation, runs every test under Xvfb, then every benchmark briefly
# (scripts/run-benchmarks.sh) and the fuzz targets briefly (scripts/fuzz.sh). With SANITIZE=1 it does the same in
# build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer (VELMORA_ASAN), without the benchmarks and the
# fuzz run, and the tests run with the leak suppressions of scripts/lsan.supp. Prints how long each stage took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
options=(-DVELMORA_WERROR=ON)
if [ "${SANITIZE:-0}" = 1 ]; then
    build="${BUILD_DIR:-$root/build-asan}"
    options+=(-DVELMORA_ASAN=ON -DVELMORA_BENCH=OFF)
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    # Undefined behaviour aborts the test (-fno-sanitize-recover); the stack says where.
    export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
else
    build="${BUILD_DIR:-$root/build-test}"
fi

# Runs a stage and says how long it took, and how much processor time it used.
stage() {
    local TIMEFORMAT="$1 took %0R s (processor: %0U s user, %0S s system)"
    shift
    time "$@"
}

stage "installing" bash "$root/scripts/install-deps.sh"

# Includes follow the library order before anything is built.
stage "layering check" bash "$root/scripts/check-layering.sh"

stage "icon font" bash "$root/scripts/install-icon-font.sh" "$build/npm/remixicon"
stage "build" env BUILD_DIR="$build" BUILD_TYPE=Test bash "$root/scripts/build.sh" "${options[@]}"
stage "library graph" env BUILD_DIR="$build" bash "$root/scripts/check-library-graph.sh"
stage "validator" bash "$root/scripts/install-gltf-validator.sh" "$build/tools/gltf-validator"

cd "$build"
jobs=$(nproc)
# Tests that draw need an X display; headless ones do not mind having one. Without -noreset the server resets
# whenever its last client leaves, under the feet of the next test that opens it.
stage "tests" xvfb-run -a -s "-screen 0 1280x800x24 -noreset" ctest --output-on-failure -j "$jobs" "$@"
# Every benchmark once, briefly, so one that crashes fails CI; the fuzz targets carry their own sanitizers, so one
# brief run (8 s per target) in the normal pass is enough.
if [ "${SANITIZE:-0}" != 1 ]; then
    stage "benchmarks" env BUILD_DIR="$build" bash "$root/scripts/run-benchmarks.sh"
    stage "fuzz" bash "$root/scripts/fuzz.sh"
fi
