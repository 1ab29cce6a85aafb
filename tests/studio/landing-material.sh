#!/usr/bin/env bash
# The landing background's compiled material, as Filament's own matinfo reads it: unlit, opaque, drawn from both
# sides, with the attributes the UI quad carries and no parameters.
set -euo pipefail
package="${1:?usage: landing-material.sh <landing_background.filamat>}"
info="$(matinfo "$package")"
fail=0
expect() {
    if ! grep -Eq "$1" <<<"$info"; then
        echo "landing-material: expected /$1/ in matinfo's output" >&2
        fail=1
    fi
}
expect '^ +Name: +landing_background$'
expect '^ +Model: +unlit$'
expect '^ +Blending: +opaque$'
expect '^ +Culling: +none$'
expect '^ +Color write: +true$'
expect '^ +Depth write: +true$'
expect '^ +Depth test: +true$'
expect '^ +uv0$'
if grep -Eq '^Parameters:' <<<"$info"; then
    echo "landing-material: the material has parameters" >&2
    fail=1
fi
[ "$fail" = 0 ] && echo "landing-material: unlit, opaque, no culling"
exit "$fail"
