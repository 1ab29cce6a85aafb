#!/usr/bin/env bash
# Installs what is needed, builds the studio (Release, in build/, the folder the tests build too) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/install-icon-font.sh" "$build/npm/remixicon"
BUILD_DIR="$build" BUILD_TARGETS=velmora bash "$root/scripts/build.sh"
exec "$build/src/studio/velmora"
