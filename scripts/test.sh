#!/usr/bin/env bash
# Installs what is needed, builds with light optimisation and runs every test under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-test}"
bash "$root/scripts/install-deps.sh"

start=$(date +%s)
BUILD_DIR="$build" BUILD_TYPE=Test bash "$root/scripts/build.sh"
echo "build took $(( $(date +%s) - start )) s"
bash "$root/scripts/install-gltf-validator.sh" "$build/tools/gltf-validator"

cd "$build"
jobs=$(nproc)
# Tests that draw need an X display; headless ones do not mind having one.
xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure -j "$jobs" "$@"
