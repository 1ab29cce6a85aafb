#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR). BUILD_TYPE defaults to Release; BUILD_TARGETS, when set,
# names the targets to build (all of them otherwise). Arguments go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
type="${BUILD_TYPE:-Release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
targets=()
for target in ${BUILD_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$build" "${targets[@]}"
