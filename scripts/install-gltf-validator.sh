#!/usr/bin/env bash
# Installs the glTF validator (npm package, pinned with its checksum in tests/gltf-converter/validator/) into the
# given folder, where the converter's tests look for it. Without npm or the registry the tests skip; this script
# then says so and still succeeds.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: install-gltf-validator.sh <folder>}"
source_dir="$root/tests/gltf-converter/validator"

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "install-gltf-validator: node or npm not found; the glTF validator tests will skip"
    exit 0
fi

mkdir -p "$target"
if [ -f "$target/node_modules/gltf-validator/package.json" ] &&
    cmp -s "$source_dir/package-lock.json" "$target/package-lock.json"; then
    echo "install-gltf-validator: already installed in $target"
    exit 0
fi

cp "$source_dir/package.json" "$source_dir/package-lock.json" "$target/"
# npm ci checks every package against the lock file's checksum; install scripts are not run.
if (cd "$target" && timeout 300 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error); then
    echo "install-gltf-validator: installed in $target"
else
    echo "install-gltf-validator: npm could not install the validator; the glTF validator tests will skip"
    rm -rf "$target/node_modules"
fi
exit 0
