#!/usr/bin/env bash
# scripts/install-deps.sh asks apt-get for Debian's npm only where no npm is on the PATH and no Node.js either;
# a Node.js without npm is left alone with a message. Run with a PATH of stand-ins: dpkg-query reports every
# package but npm as installed, and apt-get records what it was asked.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A PATH folder with the few real tools the script runs and the stand-ins; $1 names extra stand-ins (npm, node).
make_path() {
    local bin="$work/$1/bin"
    mkdir -p "$bin"
    for tool in bash grep id cat; do
        ln -s "$(command -v "$tool")" "$bin/$tool"
    done
    printf '#!/bin/bash\n[ "$1" = -a ] && echo de_DE.utf8\n' >"$bin/locale"
    printf '#!/bin/bash\nfor p in "$@"; do :; done\n[ "$p" = npm ] && exit 1\necho "install ok installed"\n' \
        >"$bin/dpkg-query"
    printf '#!/bin/bash\necho "$*" >>"%s"\n' "$work/$1/apt-get.log" >"$bin/apt-get"
    printf '#!/bin/bash\nexec "$@"\n' >"$bin/sudo"
    shift
    for extra in "$@"; do
        printf '#!/bin/bash\necho "%s 1.0"\n' "$extra" >"$bin/$extra"
    done
    chmod +x "$bin"/*
    echo "$bin"
}

# Runs the script for case $1 with the stand-ins $2...; sets `status`, `asked` and `said`.
run_case() {
    local name="$1" bin
    bin=$(make_path "$@")
    PATH="$bin" bash "$root/scripts/install-deps.sh" >"$work/$name/out" 2>&1
    status=$?
    asked="$(cat "$work/$name/apt-get.log" 2>/dev/null)"
    said="$(cat "$work/$name/out")"
}

check() {
    if ! eval "$2"; then
        echo "FAILED: $1"
        echo "  apt-get was asked: ${asked:-nothing}"
        echo "  the script said: $said"
        failures=$((failures + 1))
    fi
}

run_case no-npm
check "without npm or node: exit 0 (was $status)" '[ "$status" -eq 0 ]'
check "without npm or node: apt-get installs npm" 'grep -q "^install .* npm$" <<<"$asked"'
check "without npm or node: only npm is missing" '[ "$(grep "^install" <<<"$asked" | wc -w)" -eq 5 ]'

run_case has-npm npm
check "with npm: exit 0 (was $status)" '[ "$status" -eq 0 ]'
check "with npm: apt-get is not run" '[ -z "$asked" ]'

run_case node-only node
check "with node but no npm: exit 1 (was $status)" '[ "$status" -eq 1 ]'
check "with node but no npm: apt-get is not run" '[ -z "$asked" ]'
check "with node but no npm: the message names that node" 'grep -q "node-only/bin/node has no npm" <<<"$said"'

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "install-deps npm choice: 3 cases passed"
