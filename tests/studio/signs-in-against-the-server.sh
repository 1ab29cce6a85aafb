#!/usr/bin/env bash
# Drives the studio as a user against an AR server of its own, on an X display of its own: the sign-in answers 400
# (Enter in the e-mail field with no password), 401 and 200 and no answer at all each show their toast (red, or
# green for the sign-in); the signed-in studio pings every 5 s; a restart restores the session through
# /auth/revoke without typing; a session the server ends brings the landing back; signing out empties the stored
# credential. Neither the password nor the session cookie reaches the studio's log.
set -u
exe="$1"
work="$(mktemp -d)"
trap 'stop_display; rm -rf "$work"' EXIT
source "$(dirname "$0")/studio-display.sh"
private_settings "$work" || { echo "no AR server"; exit 1; }
# An X server of the session's own: sessions run side by side, and keys typed into a shared one would reach
# another session's window.
start_display
export VELMORA_LOG_LEVEL=1
# A member: the menu bar has "Sync", and "User" stands where the sign-out below clicks.
export VELMORA_MEMBER_DOMAIN=example.org
log="$work/log"
server_log="$work/ar-server.out"
credential="$XDG_CONFIG_HOME/velmora/credential"
pid=""

fail() {
    echo "$1"
    tail -20 "$log"
    echo "--- server"
    tail -20 "$server_log"
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    exit 1
}
start_studio() {
    "$exe" >>"$log" 2>&1 &
    pid=$!
}
lines() { grep -c "$1" "$2" 2>/dev/null; }
read -r width height < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
cx=$((width / 2 - 25))
email_y=$((height / 2 - 30))
password_y=$((height / 2 + 38))
# A toast's corner, the bottom right of the screen: only that part is shot, since a whole-screen shot on a loaded
# machine takes long enough to miss a 3 s toast that the editor's first frames leave only a few pictures of.
corner="400x300+$((width - 400))+$((height - 300))"
type_into() {
    xdotool mousemove "$cx" "$1" sleep 0.2 click 1 sleep 0.3
    xdotool keydown ctrl sleep 0.1 key a sleep 0.1 keyup ctrl key BackSpace
    xdotool type --delay 70 "$2"
}
# One sign-in attempt, Return pressed in the field given ("email" or "password"); waits for the server's answer
# line "$3" (its count grows). The toasts the studio has said so far are counted for `expect_toast`.
# until_true evaluates its condition in its own scope: what the conditions read is global.
# On a loaded machine a click into a field can come before the landing takes input: an attempt the server never
# heard of is typed once more.
attempt() {
    wanted="$3"
    before=$(lines "$wanted" "$server_log")
    errors=$(toasts_said Error "Sign-in failed")
    successes=$(toasts_said Success "Sign-in")
    local try
    for try in 1 2; do
        type_into "$email_y" "$1"
        if [ "$4" != "email" ]; then
            type_into "$password_y" "$2"
        fi
        xdotool sleep 0.2 keydown Return sleep 0.2 keyup Return
        until_true '[ "$(lines "$wanted" "$server_log")" -gt "$before" ]' 15 && return 0
    done
    fail "no answer \"$wanted\" for $1"
}
# The toast of the last attempt, of the kind $1 (Error or Success): said in the log, then drawn; the next one is
# told apart once it is gone.
expect_toast() {
    if [ "$1" = Error ]; then
        wait_for_toast Error "Sign-in failed" "$errors" 30 "$corner" || fail "no error toast ($2)"
    else
        wait_for_toast Success "Sign-in" "$successes" 30 "$corner" || fail "no success toast ($2)"
    fi
    wait_for_no_toast "$1" 30 "$corner" || fail "the toast stays ($2)"
}

start_studio
landing_ready "$log" || fail "no landing"
attempt tester@example.org "" "POST /velmora-server/auth/login 400" email
expect_toast Error "400"
attempt tester@example.org wrong "POST /velmora-server/auth/login 401" password
expect_toast Error "401"
attempt tester@example.org secret "POST /velmora-server/auth/login 200" password
# The toast shows while the editor comes up, and a slow build can spend its whole time there.
expect_toast Success "200"
wait_for_line "ScreenLayouts -> mode : 0" 20 "$log" || fail "no editor after signing in"
[ -f "$credential" ] || fail "no stored credential"
[ "$(stat -c %a "$credential")" = 600 ] || fail "the credential is readable by others"
grep -q "velmora_session" "$credential" && fail "the credential holds the cookie in the clear"

# Pings every 5 s while signed in.
pings=$(lines "auth/ping 200" "$server_log")
sleep 11
now=$(lines "auth/ping 200" "$server_log")
[ $((now - pings)) -ge 2 ] && [ $((now - pings)) -le 3 ] || fail "$((now - pings)) pings in 11 s"

# A restart restores the session through the revoke, without typing.
xdotool key ctrl+q
wait_for_exit "$pid" 30
[ "$status" -eq 0 ] || fail "the studio ended with $status"
start_studio
until_true '[ "$(lines "ScreenLayouts -> mode : 0" "$log")" -ge 2 ]' 60 || fail "no editor after the restart"
grep -q "GET /velmora-server/auth/revoke 200" "$server_log" || fail "not restored through the revoke"

# The server ends the session: the next ping's 401 brings the landing back.
"$VELMORA_AR_SERVER" --db "$work/ar-server.db" --end-sessions >/dev/null || fail "the sessions did not end"
until_true 'grep -q "auth/ping 401" "$server_log"' 15 || fail "no refused ping"
until_true '[ "$(lines "ScreenLayouts -> mode : -1" "$log")" -ge 3 ]' 30 || fail "no landing after the refused ping"
[ -f "$credential" ] || fail "a failed ping dropped the credential"

# Signed in again, then out through the User menu: the credential goes.
attempt tester@example.org secret "POST /velmora-server/auth/login 200" password
until_true '[ "$(lines "ScreenLayouts -> mode : 0" "$log")" -ge 3 ]' 60 || fail "no editor after signing in again"
# The User menu's entry once the menu shows.
user_menu="200x120+430+25"
until_true "settled $user_menu" 30 || fail "the menu bar does not settle"
cp "$work/settle-b.png" "$work/no-user-menu.png"
xdotool mousemove 479 15 sleep 0.3 click 1
until_true "settled $user_menu && ! same \"$work/settle-b.png\" \"$work/no-user-menu.png\"" 30 || fail "the User menu does not open"
xdotool mousemove 480 80 sleep 0.3 click 1
until_true 'grep -q "GET /velmora-server/auth/logout 200" "$server_log"' 30 || fail "no sign-out"
until_true '[ ! -e "$credential" ]' 5 || fail "signing out left the credential"
until_true '[ "$(lines "ScreenLayouts -> mode : -1" "$log")" -ge 4 ]' 30 || fail "no landing after signing out"

# No server at all: "Server does not respond", within the time limit.
server_pid=$(ar_server_pid)
[ -n "$server_pid" ] || fail "the AR server's process is not found"
kill "$server_pid"
until_true '! kill -0 "$server_pid" 2>/dev/null' 10 || fail "the AR server does not stop"
sleep 3.5
errors=$(toasts_said Error "Sign-in failed")
type_into "$email_y" tester@example.org
type_into "$password_y" secret
xdotool sleep 0.2 keydown Return sleep 0.2 keyup Return
until_true '[ "$(toasts_said Error "Sign-in failed")" -gt "$errors" ]' 8 || fail "no toast said without a server within 8 s"
wait_for_toast Error "Sign-in failed" "$errors" 30 "$corner" || fail "no toast drawn without a server"

grep -q "secret" "$log" && fail "the password is in the log"
grep -q "velmora_session" "$log" && fail "the session cookie is in the log"
kill -TERM "$pid"
wait_for_exit "$pid" 30
[ "$status" -eq 0 ] || fail "the studio ended with $status"
echo "400, 401, 200 and no answer told; pings; restored; ended by the server; signed out"
