#!/usr/bin/env bash
# Writes the build's target graph with `cmake --graphviz` (into build/graph/, or $1) and fails when the links
# between targets form a cycle. Each library links only libraries of earlier folders, so the graph must sort.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${1:-$build/graph}"
mkdir -p "$out"
cmake -S "$root" -B "$build" --graphviz="$out/velmora.dot" >/dev/null

# Edges read "nodeA" -> "nodeB" ... // A -> B; tsort reports a loop on stderr and fails.
edges="$out/edges.txt"
sed -n 's:^ *"[^"]*" -> "[^"]*".*// *\(.*\) -> \(.*\)$:\1 \2:p' "$out/velmora.dot" >"$edges"
if [ ! -s "$edges" ]; then
    echo "check-library-graph: no links found in $out/velmora.dot" >&2
    exit 2
fi
if ! tsort "$edges" >/dev/null 2>"$out/tsort.txt"; then
    echo "check-library-graph: the target links form a cycle:" >&2
    cat "$out/tsort.txt" >&2
    exit 1
fi
echo "check-library-graph: $(wc -l <"$edges") links, no cycle ($out/velmora.dot)"
