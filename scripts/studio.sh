#!/usr/bin/env bash
# Installs what is needed, builds and starts the studio.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/install-icon-font.sh" "${BUILD_DIR:-$root/build}/npm/remixicon"
BUILD_DIR="${BUILD_DIR:-$root/build}" bash "$root/scripts/build.sh" -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
exec "${BUILD_DIR:-$root/build}/src/studio/velmora"
