#!/usr/bin/env bash
# Fails when a source or test file includes a header of a library that comes later in VELMORA_SOURCE_DIRS (the
# top-level CMakeLists.txt), or a private header (detail/) of another library. tests/X counts as src/X.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# The listed folders, in order, from the one list the build uses.
mapfile -t dirs < <(sed -n '/^set(VELMORA_SOURCE_DIRS/,/)/p' CMakeLists.txt | tr ' ()' '\n\n\n' |
    grep '^src/' | sed 's:/*$::')
if [ "${#dirs[@]}" -eq 0 ]; then
    echo "check-layering: no VELMORA_SOURCE_DIRS in CMakeLists.txt" >&2
    exit 2
fi

# Sets `found` to the index of the listed folder that owns `path` (the longest listed prefix), or -1.
owner() {
    local path=$1 len=0 i d
    found=-1
    for i in "${!dirs[@]}"; do
        d=${dirs[$i]}
        if [[ $path == "$d"/* && ${#d} -gt $len ]]; then
            found=$i
            len=${#d}
        fi
    done
}

failures=0
while IFS=: read -r file inc; do
    owner "${file/#tests\//src/}"
    own=$found
    [ "$own" -ge 0 ] || continue
    # Resolved as the compiler does: beside the file first, then from src/ and tests/.
    target=""
    for candidate in "${file%/*}/$inc" "src/$inc" "tests/$inc"; do
        if [ -f "$candidate" ]; then
            target=${candidate/#tests\//src/}
            break
        fi
    done
    [ -n "$target" ] || continue
    owner "$target"
    theirs=$found
    [ "$theirs" -ge 0 ] || continue
    if [ "$theirs" -gt "$own" ]; then
        echo "$file includes \"$inc\" of ${dirs[$theirs]}, which comes after ${dirs[$own]}"
        failures=$((failures + 1))
    elif [[ $target == */detail/* && $theirs -ne $own ]]; then
        echo "$file includes \"$inc\", a private header of ${dirs[$theirs]}"
        failures=$((failures + 1))
    fi
done < <(git ls-files -z -- src tests | grep -zE '\.(h|hpp|c|cpp)$' |
    xargs -0 sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/; T; F; p' |
    paste -d: - -)

if [ "$failures" -gt 0 ]; then
    echo "check-layering: $failures include(s) against the library order" >&2
    exit 1
fi
echo "check-layering: ${#dirs[@]} folders, includes follow their order"
