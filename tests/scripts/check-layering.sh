#!/usr/bin/env bash
# scripts/check-layering.sh holds the includes to the library order of VELMORA_SOURCE_DIRS: it passes on the
# checkout, and fails on an include planted from a lower room into a higher one (a source, and a test, which counts
# as its mirrored source folder), or of another room's private header. Each case runs the script in a small git
# tree of its own that has the checkout's folder list.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

check() {
    if ! eval "$2"; then
        echo "FAILED: $1"
        echo "  the script said: $said"
        failures=$((failures + 1))
    fi
}

# A tree named $1 with the checkout's CMakeLists.txt and script, and the files given as path=content pairs.
make_tree() {
    local tree="$work/$1"
    shift
    mkdir -p "$tree/scripts"
    cp "$root/CMakeLists.txt" "$tree/"
    cp "$root/scripts/check-layering.sh" "$tree/scripts/"
    for pair in "$@"; do
        mkdir -p "$tree/$(dirname "${pair%%=*}")"
        printf '%s\n' "${pair#*=}" >"$tree/${pair%%=*}"
    done
    git -C "$tree" init -q
    git -C "$tree" add -A
    echo "$tree"
}

# Runs the script in tree $1; sets `status` and `said`.
run_case() {
    said="$(bash "$1/scripts/check-layering.sh" 2>&1)"
    status=$?
}

said="$(bash "$root/scripts/check-layering.sh" 2>&1)"
status=$?
check "the checkout: exit 0 (was $status)" '[ "$status" -eq 0 ]'

shell_header='src/studio/shell/EditorFrame.h=#pragma once'
core_header='src/studio/core/GlobalContext.h=#pragma once'

run_case "$(make_tree downward "$core_header" \
    'src/studio/shell/EditorFrame.cpp=#include "studio/core/GlobalContext.h"')"
check "shell including core: exit 0 (was $status)" '[ "$status" -eq 0 ]'

run_case "$(make_tree upward "$shell_header" \
    'src/studio/core/GlobalContext.cpp=#include "studio/shell/EditorFrame.h"')"
check "core including shell: exit 1 (was $status)" '[ "$status" -eq 1 ]'
check "core including shell: the line names both rooms" \
    'grep -q "^src/studio/core/GlobalContext.cpp includes \"studio/shell/EditorFrame.h\" of src/studio/shell, which comes after src/studio/core$" <<<"$said"'

run_case "$(make_tree upward-test "$shell_header" \
    'tests/studio/core/GlobalContextTest.cpp=#include "studio/shell/EditorFrame.h"')"
check "a core test including shell: exit 1 (was $status)" '[ "$status" -eq 1 ]'
check "a core test including shell: the line names the test" \
    'grep -q "^tests/studio/core/GlobalContextTest.cpp includes" <<<"$said"'

run_case "$(make_tree private 'src/studio/windows/detail/DataTableRows.h=#pragma once' \
    'src/studio/shell/EditorWindows.cpp=#include "studio/windows/detail/DataTableRows.h"')"
check "another room's detail header: exit 1 (was $status)" '[ "$status" -eq 1 ]'
check "another room's detail header: the line says private" 'grep -q "a private header of src/studio/windows" <<<"$said"'

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "check-layering: the checkout passes, planted includes fail"
