#!/usr/bin/env bash
# Installs what is needed, builds the studio and its AR server (Release, in build/, the folder the tests build too)
# and starts both: the server on a free loopback port with its accounts in $XDG_DATA_HOME/velmora/ar-server.db
# (uploaded files in ar-server-files beside it), the studio pointed at it. On the first start, when the database
# holds no account, it adds one: from VELMORA_FIRST_EMAIL and VELMORA_FIRST_PASSWORD when both are set, else asked
# for on the terminal; its e-mail domain becomes the members' (kept in member-domain there; VELMORA_MEMBER_DOMAIN
# overrides it), who get the Sync menu. More accounts:
#   build/src/ar-server/velmora-ar-server --db "$XDG_DATA_HOME/velmora/ar-server.db" --add-user EMAIL < password
# VELMORA_SERVER_URL set by the caller points the studio at another server instead, and none is started.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/install-icon-font.sh" "$build/npm/remixicon"
BUILD_DIR="$build" BUILD_TARGETS="velmora velmora-ar-server" bash "$root/scripts/build.sh"

if [ -n "${VELMORA_SERVER_URL:-}" ]; then
    exec "$build/src/studio/velmora"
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
        echo "The AR server has no account yet: the first one signs in to the studio."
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
out="$(mktemp)"
"$server" --db "$db" --port 0 --member-domain "$VELMORA_MEMBER_DOMAIN" >"$out" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do
    grep -q "serving on http://" "$out" && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$out"; exit 1; }
    sleep 0.1
done
VELMORA_SERVER_URL=$(sed -n 's/.*serving on \(http:[^ ]*\).*/\1/p' "$out" | head -1)
export VELMORA_SERVER_URL
"$build/src/studio/velmora"
