#!/usr/bin/env bash
# Installs what is needed, builds and starts the studio.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
BUILD_DIR="${BUILD_DIR:-$root/build}" bash "$root/scripts/build.sh" -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
exec "${BUILD_DIR:-$root/build}/src/studio/velmora"
