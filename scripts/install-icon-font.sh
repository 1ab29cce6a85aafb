#!/usr/bin/env bash
# Installs the Remix Icon font (npm package, pinned with its checksum in resources/remixicon/, and the font file's
# own SHA-256 beside it) into the given folder, where the build embeds fonts/remixicon.ttf from. Once installed it
# is not fetched again, so later builds work offline. The program cannot be built without the font: when npm or the
# registry is missing, this fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: install-icon-font.sh <folder>}"
source_dir="$root/resources/remixicon"
font="$target/node_modules/remixicon/fonts/remixicon.ttf"
expected="$(cut -d' ' -f1 "$source_dir/remixicon.ttf.sha256")"

font_matches() {
    [ -f "$font" ] && [ "$(sha256sum "$font" | cut -d' ' -f1)" = "$expected" ]
}

mkdir -p "$target"
if font_matches && cmp -s "$source_dir/package-lock.json" "$target/package-lock.json"; then
    echo "install-icon-font: already installed in $target"
    exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
    echo "install-icon-font: npm not found; the icon font (npm package remixicon) cannot be installed" >&2
    exit 1
fi

cp "$source_dir/package.json" "$source_dir/package-lock.json" "$target/"
# npm ci checks the package against the lock file's checksum; install scripts are not run.
if ! (cd "$target" && timeout 300 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) || ! font_matches; then
    rm -rf "$target/node_modules" "$target/package-lock.json"
    echo "install-icon-font: npm could not install the icon font (npm package remixicon) into $target" >&2
    exit 1
fi
echo "install-icon-font: installed in $target"
