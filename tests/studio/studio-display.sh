#!/usr/bin/env bash
# Sourced by the studio's scripts: an X server of the script's own, settings folders of its own, and waiting for a
# window.

# Points HOME and the XDG folders into $1, so the program neither reads nor rewrites the caller's preference,
# layout, cache or data files.
private_settings() {
    export HOME="$1/home" XDG_CONFIG_HOME="$1/config" XDG_CACHE_HOME="$1/cache" XDG_DATA_HOME="$1/data"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
}

# Starts Xvfb with any extra server options and points DISPLAY at it; `stop_display` ends it.
start_display() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset "$@" 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    local number
    read -r -t 10 number <"$fifo"
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "Xvfb did not start"
        stop_display
        exit 1
    fi
    export DISPLAY=":$number"
}

# Ends the server that start_display started, if any (for the script's EXIT trap).
stop_display() {
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    fi
}

# The id of the top-level window named $1, once it exists (empty after ten seconds). xdotool does not find every
# window by name (SDL's message box, whose name is UTF-8 only, stays hidden from it), so the window tree is read
# too.
wait_for_window() {
    local id=""
    for _ in $(seq 1 100); do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
        if [ -z "$id" ]; then
            id=$(xwininfo -root -children 2>/dev/null | awk -v name="\"$1\":" '$2 == name { print $1; exit }')
        fi
        if [ -n "$id" ]; then
            break
        fi
        sleep 0.1
    done
    echo "$id"
}

# Waits up to $2 seconds for process $1 and sets `status` to its exit status (124 when it had to be killed).
wait_for_exit() {
    for _ in $(seq 1 $(($2 * 10))); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            status=$?
            return
        fi
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    status=124
}
