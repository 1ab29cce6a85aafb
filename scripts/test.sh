#!/usr/bin/env bash
# Installs what is needed, builds with light optimisation and runs every test under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-test}"
bash "$root/scripts/install-deps.sh"

# Includes follow the library order before anything is built.
bash "$root/scripts/check-layering.sh"

start=$(date +%s)
BUILD_DIR="$build" BUILD_TYPE=Test bash "$root/scripts/build.sh" -DVELMORA_WERROR=ON
echo "build took $(( $(date +%s) - start )) s"
bash "$root/scripts/install-gltf-validator.sh" "$build/tools/gltf-validator"

cd "$build"
jobs=$(nproc)
# Tests that draw need an X display; headless ones do not mind having one. Without -noreset the server resets
# whenever its last client leaves, under the feet of the next test that opens it.
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" ctest --output-on-failure -j "$jobs" "$@"
bash "$root/scripts/fuzz.sh"
