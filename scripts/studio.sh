#!/usr/bin/env bash
# Installs what is needed, builds the studio, its AR server and its tile server (Release, in build/, the folder the
# tests build too) and starts all three: the AR server on a free loopback port with its accounts in
# $XDG_DATA_HOME/velmora/ar-server.db, the tile server (the base maps' styles and tiles) on another, the studio
# pointed at both. On the first start, when the database holds no account, it adds one: from VELMORA_FIRST_EMAIL
# and VELMORA_FIRST_PASSWORD when both are set, else asked for on the terminal; its e-mail domain becomes the
# members' (kept in member-domain there; VELMORA_MEMBER_DOMAIN overrides it), who get the Sync menu. More accounts:
#   build/src/ar-server/velmora-ar-server --db "$XDG_DATA_HOME/velmora/ar-server.db" --add-user EMAIL < password
# VELMORA_SERVER_URL or VELMORA_MAP_SERVER_URL set by the caller points the studio at another AR or map server
# instead, and that one is not started.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/install-icon-font.sh" "$build/npm/remixicon"
BUILD_DIR="$build" BUILD_TARGETS="velmora velmora-ar-server velmora-tile-server" bash "$root/scripts/build.sh"

# The servers started here end with this script.
pids=()
outputs=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -f "${outputs[@]}"
}
trap cleanup EXIT
# Starts "${@:2}", a server that names its address on its first line, and sets the variable $1 to that address
# once it is there.
serve() {
    local name="$1" out pid
    shift
    out="$(mktemp)"
    outputs+=("$out")
    "$@" >"$out" 2>&1 &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 100); do
        grep -q "serving on http://" "$out" && break
        kill -0 "$pid" 2>/dev/null || { cat "$out" >&2; exit 1; }
        sleep 0.1
    done
    printf -v "$name" '%s' "$(sed -n 's/.*serving on \(http:[^ ]*\).*/\1/p' "$out" | head -1)"
    export "${name?}"
}

if [ -z "${VELMORA_MAP_SERVER_URL:-}" ]; then
    serve VELMORA_MAP_SERVER_URL "$build/src/tile-server/velmora-tile-server" --port 0
fi
if [ -n "${VELMORA_SERVER_URL:-}" ]; then
    "$build/src/studio/velmora"
    exit
fi

server="$build/src/ar-server/velmora-ar-server"
data="${XDG_DATA_HOME:-$HOME/.local/share}/velmora"
mkdir -p "$data"
chmod 700 "$data"
db="$data/ar-server.db"
if [ "$("$server" --db "$db" --count-users)" = "0" ]; then
    email="${VELMORA_FIRST_EMAIL:-}"
    password="${VELMORA_FIRST_PASSWORD:-}"
    if { [ -z "$email" ] || [ -z "$password" ]; } && [ -t 0 ]; then
        echo "The AR server has no account yet: make one here, then sign in with it on the studio's landing."
        read -r -p "E-mail: " email
        read -r -s -p "Password: " password
        echo
    fi
    if [ -n "$email" ] && [ -n "$password" ]; then
        printf '%s\n' "$password" | "$server" --db "$db" --add-user "$email"
        # The first account's organisation: its e-mail domain makes the members who get the Sync menu.
        printf '%s\n' "${email##*@}" >"$data/member-domain"
    else
        echo "No account on the AR server: set VELMORA_FIRST_EMAIL and VELMORA_FIRST_PASSWORD, or add one with"
        echo "  $server --db $db --add-user EMAIL < password-file"
    fi
fi

VELMORA_MEMBER_DOMAIN="${VELMORA_MEMBER_DOMAIN:-$(cat "$data/member-domain" 2>/dev/null || true)}"
export VELMORA_MEMBER_DOMAIN
serve VELMORA_SERVER_URL "$server" --db "$db" --port 0 --member-domain "$VELMORA_MEMBER_DOMAIN"
"$build/src/studio/velmora"
