#!/usr/bin/env bash
# Installs what is needed, builds and runs every test under Xvfb, then every benchmark briefly
# (scripts/run-benchmarks.sh) and the fuzz targets briefly (scripts/fuzz.sh). The normal pass builds the Release
# build users run, in build/ (the folder scripts/studio.sh builds the studio in, so one build serves both). With
# SANITIZE=1 it builds build-asan/ with light optimisation, AddressSanitizer and UndefinedBehaviorSanitizer
# (VELMORA_ASAN) and runs the tests there, without the benchmarks and the fuzz run, with the leak suppressions of
# scripts/lsan.supp. A compiler warning fails either pass. Prints how long each stage took.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
options=()
if [ "${SANITIZE:-0}" = 1 ]; then
    build="${BUILD_DIR:-$root/build-asan}"
    type=Test
    options+=(-DVELMORA_ASAN=ON -DVELMORA_BENCH=OFF)
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    # Undefined behaviour aborts the test (-fno-sanitize-recover); the stack says where.
    export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
else
    build="${BUILD_DIR:-$root/build}"
    type=Release
fi

# Runs a stage and says how long it took, and how much processor time it used.
# With VELMORA_STAGE_TIMES naming a file, each stage's wall seconds and name are added to it (.ci/run reads them).
stage() {
    local TIMEFORMAT="$1 took %0R s (processor: %0U s user, %0S s system)" name="$1" start=$SECONDS
    shift
    time "$@"
    if [ -n "${VELMORA_STAGE_TIMES:-}" ]; then
        echo "$((SECONDS - start)) $name" >>"$VELMORA_STAGE_TIMES"
    fi
}

stage "installing" bash "$root/scripts/install-deps.sh"

# Includes follow the library order before anything is built.
stage "layering check" bash "$root/scripts/check-layering.sh"

stage "icon font" bash "$root/scripts/install-icon-font.sh" "$build/npm/remixicon"
# The studio's build takes no -Werror (a user's build should not stop at a warning), so that it can share this
# one; the warnings are read from the build's output instead, which the compiler cache replays on a hit.
build_log="$(mktemp)"
stage "build" env BUILD_DIR="$build" BUILD_TYPE="$type" bash "$root/scripts/build.sh" "${options[@]}" | tee "$build_log"
# The compiler's warnings name a file and line (or the compiler itself); the linker's notes do not count.
compiler_warning='^[^ ]+:[0-9]+(:[0-9]+)?: warning:|^(cc1plus|cc1|c\+\+|g\+\+|gcc): warning:'
if grep -qE "$compiler_warning" "$build_log"; then
    echo "build: the compiler warned (a warning fails the tests):"
    grep -A3 -E "$compiler_warning" "$build_log" | head -40
    rm -f "$build_log"
    exit 1
fi
rm -f "$build_log"
stage "library graph" env BUILD_DIR="$build" bash "$root/scripts/check-library-graph.sh"
# VELMORA_BUILD_ONLY=1 stops here (.ci/run times the sanitizer build before it chooses the tests to run).
if [ "${VELMORA_BUILD_ONLY:-0}" = 1 ]; then
    exit 0
fi
stage "validator" bash "$root/scripts/install-gltf-validator.sh" "$build/tools/gltf-validator"

# The tests, the benchmarks and the fuzz run must leave the caller's own settings, cache and data of the studio, and
# the documents folder the studio saves into, as they were: every program they start gets folders of its own.
user_folders() {
    local folder
    for folder in "${XDG_CONFIG_HOME:-$HOME/.config}/velmora" "${XDG_CACHE_HOME:-$HOME/.cache}/velmora" \
        "${XDG_DATA_HOME:-$HOME/.local/share}/velmora"; do
        if [ -d "$folder" ]; then
            find "$folder" -printf '%p %s %T@\n' | sort
        else
            echo "$folder absent"
        fi
    done
    # The caller's own documents are theirs: only what lies at the folder's top is compared.
    if [ -d "$HOME/Documents" ]; then
        find "$HOME/Documents" -maxdepth 1 -printf '%p %s %T@\n' | sort
    else
        echo "$HOME/Documents absent"
    fi
}
before_tests="$(user_folders)"
check_user_folders() {
    if [ "$(user_folders)" != "$before_tests" ]; then
        echo "$1: the caller's own studio folders changed:"
        diff <(echo "$before_tests") <(user_folders) || true
        exit 1
    fi
}

cd "$build"
jobs=$(nproc)
# Tests that draw need an X display; headless ones do not mind having one. Without -noreset the server resets
# whenever its last client leaves, under the feet of the next test that opens it.
stage "tests" xvfb-run -a -s "-screen 0 1280x800x24 -noreset" ctest --output-on-failure -j "$jobs" "$@"
check_user_folders tests
# Every benchmark once, briefly, so one that crashes fails CI; the fuzz targets carry their own sanitizers, so one
# brief run (8 s per target) in the normal pass is enough.
if [ "${SANITIZE:-0}" != 1 ]; then
    stage "benchmarks" env BUILD_DIR="$build" bash "$root/scripts/run-benchmarks.sh"
    stage "fuzz" bash "$root/scripts/fuzz.sh"
    check_user_folders "benchmarks and fuzz"
fi
