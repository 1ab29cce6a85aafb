#!/usr/bin/env bash
# Starts the studio on an X display of its own, checks that its window appears, then asks it to quit (SIGTERM
# reaches SDL as a quit request) and expects a clean exit.
set -u
exe="$1"
source "$(dirname "$0")/studio-display.sh"
work="$(mktemp -d)"
trap 'stop_display; rm -rf "$work"' EXIT
private_settings "$work"
# An X server of the session's own: sessions run side by side, and keys typed into a shared one would reach
# another session's window.
start_display
"$exe" & pid=$!
for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Velmora'; then
        break
    fi
    sleep 0.1
done
if ! xwininfo -root -tree | grep -q '"Velmora'; then
    echo "the main window did not appear"
    kill -KILL $pid 2>/dev/null
    exit 1
fi
sleep 0.5
kill -TERM $pid
wait $pid
status=$?
echo "velmora exited with $status"
exit $status
