#!/usr/bin/env bash
# Measures what CI costs: runs .ci/run on a fresh clone of a commit (HEAD by default) pinned to a set of cores
# (0,1 by default, as on a two-core machine; `--cores 0-7` for eight), then prints each stage's wall and processor
# time, what .ci/run's time guard chose for the sanitizer pass, the total and the build folders' sizes.
#
#   scripts/ci-budget.sh [--cores LIST] [--warm] [--cache DIR] [--keep] [COMMIT]
#
# The first run starts from an empty compiler cache of its own (a cold build); with --warm a second fresh clone,
# in another folder, runs again over the cache the first one left, as CI's next run on the same machine would.
# The machine's own cache is never touched, unless --cache names a cache to run over instead (a warm run over
# what earlier builds of the same commit left there). Each run's full output stays in the work folder it names.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores=0,1
warm=0
keep=0
commit=HEAD
cache=""
while [ $# -gt 0 ]; do
    case "$1" in
        --cores) cores="$2"; shift 2 ;;
        --warm) warm=1; shift ;;
        --keep) keep=1; shift ;;
        --cache) cache="$2"; shift 2 ;;
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
        *) commit="$1"; shift ;;
    esac
done
if ! command -v taskset >/dev/null; then
    echo "ci-budget: taskset is missing (util-linux)" >&2
    exit 1
fi
sha="$(git -C "$root" rev-parse "$commit")"
work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-budget-XXXXXX")"
export CCACHE_DIR="${cache:-$work/ccache}"
mkdir -p "$CCACHE_DIR"
echo "ci-budget: commit $sha on cores $cores, work folder $work"

# One run of .ci/run in a fresh clone at $work/$1, as CI runs it (CI=true, no standard input).
run() {
    local name="$1" clone="$work/$1"
    git clone -q --no-hardlinks "$root" "$clone"
    git -C "$clone" checkout -q "$sha"
    # CI lays a copy of shared/ beside the clone.
    if [ -d "$root/../shared" ] && [ ! -e "$work/shared" ]; then
        cp -r "$root/../shared" "$work/shared"
    fi
    local start=$SECONDS status=0
    (cd "$clone" && CI=true taskset -c "$cores" bash .ci/run </dev/null >"$work/$name.log" 2>&1) || status=$?
    echo
    echo "ci-budget: $name run, exit $status, $((SECONDS - start)) s wall"
    # The stages as .ci/run and scripts/test.sh time them.
    grep -E '(took [0-9]+ s|^ci: total|^ci: the sanitizer pass|^fuzz: build took|benchmarks: .* ran in)' "$work/$name.log" |
        grep -vE 'benchmarks: .* ran in [0-4] s' || true
    for folder in build build-asan build-fuzz; do
        [ -d "$clone/$folder" ] && echo "ci-budget: $folder holds $(du -sh "$clone/$folder" | cut -f1)"
    done
    ccache -s 2>/dev/null | grep -Ei '^(cacheable calls|  hits|  misses|hits|misses|cache size)' | sed 's/^/ci-budget: ccache /' || true
    if [ "$status" -ne 0 ]; then
        echo "ci-budget: the $name run failed; the end of its output:"
        tail -n 30 "$work/$name.log"
    fi
    return "$status"
}

status=0
first=cold
[ -n "$cache" ] && first=warm-over-cache && ccache -z >/dev/null 2>&1
run "$first" || status=$?
if [ "$warm" = 1 ] && [ "$status" = 0 ]; then
    ccache -z >/dev/null 2>&1 || true
    run warm || status=$?
fi
if [ "$keep" = 0 ] && [ "$status" = 0 ]; then
    rm -rf "$work"/cold "$work"/warm
    [ -n "$cache" ] || rm -rf "$work/ccache"
fi
exit "$status"
