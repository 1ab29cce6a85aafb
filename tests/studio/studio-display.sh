#!/usr/bin/env bash
# Sourced by the studio's scripts: an X server of the script's own, settings folders of its own, and waiting for a
# window.

# Points HOME and the XDG folders into $1, so the program neither reads nor rewrites the caller's preference,
# layout, cache or data files, and gives it an AR server and a tile server of its own (`start_ar_server`,
# `start_tile_server`).
private_settings() {
    export HOME="$1/home" XDG_CONFIG_HOME="$1/config" XDG_CACHE_HOME="$1/cache" XDG_DATA_HOME="$1/data"
    # GTK's dialogs keep their settings in memory: with no session bus, dconf tries to start one at every change,
    # fails, and leaves what it allocated for that behind.
    export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
    start_ar_server "$1" && start_tile_server "$1"
}

# Runs "$@" in the background until this script ends (a watcher asks every half second), whatever traps the
# script sets, with its output in $out; sets `watcher` to the watcher's id.
serve_while_running() {
    local out="$1" script_pid=$$
    shift
    (
        "$@" >"$out" 2>&1 &
        server=$!
        while kill -0 "$script_pid" 2>/dev/null && kill -0 "$server" 2>/dev/null; do
            sleep 0.5
        done
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    ) </dev/null >/dev/null 2>&1 &
    watcher=$!
}

# The address a server wrote to $1 as "serving on http://...", once it is there (20 seconds at most).
served_address() {
    local end=$((SECONDS + 20))
    until grep -q "serving on http://" "$1" 2>/dev/null; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.05
    done
    sed -n 's/.*serving on \(http:[^ ]*\).*/\1/p' "$1" | head -1
}

# Starts the tile server ($VELMORA_TILE_SERVER) on a free loopback port and points VELMORA_MAP_SERVER_URL at it;
# its output goes to $1/tile-server.out. Without $VELMORA_TILE_SERVER nothing starts.
start_tile_server() {
    [ -n "${VELMORA_TILE_SERVER:-}" ] || return 0
    serve_while_running "$1/tile-server.out" "$VELMORA_TILE_SERVER" --port 0
    VELMORA_MAP_SERVER_URL=$(served_address "$1/tile-server.out") || { echo "the tile server did not start"; return 1; }
    export VELMORA_MAP_SERVER_URL
}

# Starts the AR server ($VELMORA_AR_SERVER) on a free loopback port with its database in $1 and the account
# tester@example.org (password "secret"; $AR_SERVER_OPTIONS go to the server), and points VELMORA_SERVER_URL at
# it. The server ends when this script does (a watcher asks every half second), whatever traps the script sets.
# Without $VELMORA_AR_SERVER nothing starts, and the studio finds no server.
start_ar_server() {
    [ -n "${VELMORA_AR_SERVER:-}" ] || return 0
    local db="$1/ar-server.db"
    echo secret | "$VELMORA_AR_SERVER" --db "$db" --add-user tester@example.org >/dev/null || return 1
    # shellcheck disable=SC2086
    serve_while_running "$1/ar-server.out" "$VELMORA_AR_SERVER" --db "$db" --port 0 ${AR_SERVER_OPTIONS:-}
    ar_server_watcher=$watcher
    VELMORA_SERVER_URL=$(served_address "$1/ar-server.out") || { echo "the AR server did not start"; return 1; }
    export VELMORA_SERVER_URL
}

# The address of the running AR server's process (for a script that stops it on purpose).
ar_server_pid() {
    pgrep -P "$ar_server_watcher" -x velmora-ar-serv 2>/dev/null | head -1
}

# A session's work folder in `work`, with the program's settings folders in it, and an EXIT trap that ends the
# studio (`pid`) and the window manager (`wm_pid`), stops the display and removes the folder, unless the script set
# `failed` to 1: then the folder stays, with its screenshots and log.
session_work() {
    work="$(mktemp -d)"
    pid=""
    wm_pid=""
    failed=0
    private_settings "$work"
    trap end_session EXIT
}

end_session() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    stop_display
    if [ "${failed:-0}" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "work folder kept: $work"
    fi
}

# Starts openbox on the display (`wm_pid`); false when it has not taken the screen after $1 seconds (10 unless
# told).
start_openbox() {
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    until_true 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' "${1:-10}"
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

# The id of the top-level window named $1, once it exists (empty after $2 seconds, a minute unless told: a loaded
# machine under the sanitizers starts slowly). xdotool does not find every
# window by name (SDL's message box, whose name is UTF-8 only, stays hidden from it), so the window tree is read
# too.
wait_for_window() {
    local id="" end=$((SECONDS + ${2:-60}))
    while [ "$SECONDS" -lt "$end" ]; do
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
    local end=$((SECONDS + $2))
    while [ "$SECONDS" -lt "$end" ]; do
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

# Waits up to $2 seconds for the shell command in $1 to succeed. The limit is of time, not of tries: on a loaded
# machine each try takes longer.
until_true() {
    local end=$((SECONDS + $2))
    while :; do
        eval "$1" && return 0
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.02
    done
}

# Waits up to $2 seconds for the pattern $1 in the file $3.
wait_for_line() {
    local wanted_pattern="$1" wanted_file="$3"
    until_true 'grep -q "$wanted_pattern" "$wanted_file" 2>/dev/null' "$2"
}

# Signs in on the landing whose e-mail field is at ($1, $2) and password field at ($3, $4), with the studio's log
# in $5: waits for the landing, types both fields, presses Return and waits for the editor. Keys typed before the
# form takes input are lost on a loaded machine, so an attempt that shows no editor is made again from emptied
# fields, three times at most. Fails (status 1) when no editor came.
# The landing, once it can take what is typed into it: once the UI's font atlas is whole, which a sanitizer build on
# a loaded machine can take a minute and more to make (until then the form need not show). $1: the log; $2: seconds (120 unless told).
landing_ready() {
    wait_for_line "ScreenLayouts -> mode : -1" "${2:-120}" "$1" && wait_for_line "font atlas complete" "${2:-120}" "$1"
}
sign_in() {
    landing_ready "$5" || return 1
    local attempt field
    for attempt in 1 2 3; do
        for field in "$1 $2 tester@example.org" "$3 $4 secret"; do
            read -r fx fy text <<<"$field"
            xdotool mousemove "$fx" "$fy" sleep 0.3 mousedown 1 sleep 0.2 mouseup 1 sleep 0.5
            xdotool keydown ctrl sleep 0.1 key a sleep 0.1 keyup ctrl key BackSpace
            xdotool type --delay 80 "$text"
        done
        xdotool sleep 0.3 keydown Return sleep 0.2 keyup Return
        wait_for_line "ScreenLayouts -> mode : 0" $((10 * attempt)) "$5" && return 0
        # A sign-in that the server granted is on its way to the editor, which a slow build can take long to show:
        # the account typed once more would reach the editor's shortcuts.
        if grep -q "auth/login 200" "${work:-}/ar-server.out" 2>/dev/null; then
            wait_for_line "ScreenLayouts -> mode : 0" 90 "$5"
            return
        fi
    done
    return 1
}

# Starts Xvfb and openbox, then the studio $1 on them, logging DEBUG lines to `log` in the work folder (`pid`).
start_studio() {
    export VELMORA_LOG_LEVEL=1
    start_display
    start_openbox 30 || { echo "openbox did not start"; exit 1; }
    log="$work/log"
    "$1" >"$log" 2>&1 &
    pid=$!
}

# Ends a session script that found a fault: says what (with the script's `case_name`, when it has one), keeps a
# screenshot and the log's last warnings, and leaves the work folder. A script may give its own.
fail() {
    echo "FAILED${case_name:+ ($case_name)}: $1"
    import -window root "$work/failed.png" 2>/dev/null
    grep -E "W/|E/|F/" "$log" | tail -10
    failed=1
    exit 1
}

# What the sessions do as a user, once a script has its `work` folder.
# A click is held 0.15 s: the views take a press of up to 0.2 s, measured by the events' times, as a tap.
click() { xdotool mousemove "$1" "$2" sleep 0.3 mousedown 1 sleep 0.15 mouseup 1 sleep 0.3; }
# Ctrl and $1 (with $2 as well, when given), each held long enough for a slow frame to see the chord.
chord() {
    xdotool keydown ctrl sleep 0.1
    [ -n "${2:-}" ] && xdotool keydown "$2" sleep 0.1
    xdotool keydown "$1" sleep 0.2 keyup "$1" sleep 0.1
    [ -n "${2:-}" ] && xdotool keyup "$2" sleep 0.1
    xdotool keyup ctrl
}
# A part of the screen ($2, an ImageMagick geometry) into the file $1.
shot() { import -window root -crop "$2" +repage "$1" 2>/dev/null; }
differing() { compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
same() { [ "$(differing "$1" "$2")" = "0" ]; }
# Frames the studio has ended so far, by its DEBUG log (`log`): each says whether it drew.
frames_ended() {
    grep -c "^D/Application::frame() -> \(rendered\|unchanged\) frames : " "$log" 2>/dev/null
}
# The studio (`pid`, logging to `log`) has ended two frames since it had ended $1: the second one began after, so
# it took the input sent before then. A frame on a loaded machine can take seconds, and the screen stands still
# meanwhile. 10 seconds at most; true at once when no studio runs or its log says nothing of its frames.
caught_up() {
    [ -n "${log:-}" ] && [ -n "${pid:-}" ] && [ "${1:-0}" -gt 0 ] && kill -0 "$pid" 2>/dev/null || return 0
    local end=$((SECONDS + 10)) now waited=0
    while :; do
        now=$(frames_ended)
        # A log begun again (the studio started anew) counts from its start.
        if [ "${now:-0}" -ge $(($1 + 2)) ] || [ "${now:-0}" -lt "$1" ]; then
            # The renderer's thread shows a frame shortly after the studio has ended it.
            [ "$waited" = 0 ] || sleep 0.2
            return 0
        fi
        [ "$SECONDS" -lt "$end" ] || return 1
        waited=1
        sleep 0.05
    done
}
# A region that stays the same over a second, shot three times, the last once the studio has ended two frames
# since the first: the frames the UI still owes are drawn (on two cores under the software renderer a frame can
# take half a second and more, and a loaded machine can stall on one for seconds). The picture is left in
# settle-b.png.
settled() {
    local from
    from=$(frames_ended)
    shot "$work/settle-a.png" "$1" && sleep 0.5 && shot "$work/settle-b.png" "$1" &&
        same "$work/settle-a.png" "$work/settle-b.png" && sleep 0.5 && caught_up "${from:-0}" &&
        shot "$work/settle-c.png" "$1" && same "$work/settle-b.png" "$work/settle-c.png"
}
# Toasts. The studio says each one in its log ("Widgets::Toasts::add() -> toast <id> : <kind> : <title>", a
# DEBUG line), then draws it for 3 s in the bottom-right corner, fading in and out, the oldest lowest. A session
# waits for the line first, then for a toast of that kind drawn, shooting the corner again and again: on a loaded
# machine the first frame that draws it can come seconds after the line, and a box still open (a modal one dims
# what is under it) hides it meanwhile.
toast_corner="480x400+800+400"
# How many toasts of the kind $1 (Success, Warning or Error) with a title matching $2 (any unless told) the
# studio's log has said.
toasts_said() { grep -c "Widgets::Toasts::add() -> toast [0-9]* : $1 : ${2:-}" "$log" 2>/dev/null; }
# The pixels of the image $2 in the panel colour of a toast of the kind $1 (within a tolerance for the fades'
# first and last frames, not for a dimmed one).
toast_pixels() {
    local colour
    case "$1" in
    Success) colour="rgb(0,128,0)" ;;
    Warning) colour="rgb(64,64,0)" ;;
    Error) colour="rgb(128,0,0)" ;;
    *) echo 0; return ;;
    esac
    convert "$2" -fuzz 7% -fill white -opaque "$colour" -fill black +opaque white \
        -format "%[fx:int(mean*w*h)]" info: 2>/dev/null || echo 0
}
# Waits for a toast of the kind $1 titled $2 (a grep pattern) that the studio says after the $3 of them the
# script counted before it acted (`toasts_said`): for the log's line, then for the toast drawn in the region $5
# (`toast_corner` unless told), each within $4 seconds (30 unless told). The last shot is $work/toast.png.
wait_for_toast() {
    local kind="$1" title="$2" before="$3" limit="${4:-30}" region="${5:-$toast_corner}"
    until_true '[ "$(toasts_said "$kind" "$title")" -gt "$before" ]' "$limit" || return 1
    until_true 'shot "$work/toast.png" "$region" && [ "$(toast_pixels "$kind" "$work/toast.png")" -ge 1500 ]' "$limit"
}
# Waits up to $2 seconds (30 unless told) until no toast of the kind $1 is drawn in the region $3
# (`toast_corner` unless told), so that the next of that kind is told apart.
wait_for_no_toast() {
    local kind="$1" limit="${2:-30}" region="${3:-$toast_corner}"
    until_true 'shot "$work/toast.png" "$region" && [ "$(toast_pixels "$kind" "$work/toast.png")" -lt 300 ]' "$limit"
}
# The pixels of the screen's part $1 drawn near white, as the menus' and the popups' texts are (a box still open
# dims them).
bright() {
    shot "$work/bright.png" "$1" &&
        convert "$work/bright.png" -fx "(r>0.7 && g>0.7 && b>0.7) ? 1 : 0" -format "%[fx:int(mean*w*h)]" info:
}
# Sync's entry at height $1, until its popup shows its form ready: the menu drawn open first, its two entries
# bright, then the form's buttons bright in the row $2. A click made while a box was closing, or on a slow frame,
# can go unseen (the picture on screen can lag the studio's log by a second): the menu is then opened again.
sync_entry() {
    local attempt
    for attempt in 1 2 3; do
        click 140 37
        until_true 'settled 300x120+0+25 && [ "$(bright 120x50+118+62)" -gt 150 ]' 10 || continue
        click 155 "$1"
        until_true "settled 500x170+390+330 && [ \"\$(bright $2)\" -gt 80 ]" 20 && return 0
    done
    fail "the Sync menu's entry at $1 shows no form"
}
# Chooses the path $1 in GTK's open dialog named $2 (under openbox, on a 1280x800 screen): the location field
# takes the path, typed at a person's pace, and Return (or the Open button) chooses.
choose_file() {
    [ -n "$(wait_for_window "$2" 30)" ] || fail "no \"$2\" dialog"
    local attempt dialog gone="dialog_gone '$2'"
    # On a slow frame the first keys can reach the dialog before its location field has the focus and be lost: a
    # path that did not take is typed again over the field's whole text.
    for attempt in 1 2; do
        dialog=$(wait_for_window "$2" 1)
        [ -n "$dialog" ] || return 0
        xdotool windowactivate --sync "$dialog" 2>/dev/null
        xdotool key ctrl+l
        xdotool key ctrl+a
        xdotool type --delay 90 "$1"
        xdotool key Return
        # Its completion can take the first Return.
        until_true "$gone" 3 && return 0
        xdotool key Return
        until_true "$gone" 10 && return 0
    done
    click 1138 772
    until_true "$gone" 30 || fail "the \"$2\" dialog stays open"
}
# Imports $1 through Asset > Import (Ctrl+Shift+I) and drags the asset's tile at ($2, $3) of the asset window onto
# the perspective view, over many frames.
import_and_place() {
    # The asset's row (or tile) is drawn once the import is done, which a slow build takes a while for: the
    # pointer waits for it to change and settle.
    local row="300x24+$(($2 - 150))+$(($3 - 12))"
    shot "$work/row-before.png" "$row"
    chord i shift
    choose_file "$1" "Import Assets"
    until_true "settled 380x80+640+595 && settled $row && ! same '$work/row-before.png' '$work/settle-b.png'" 60 ||
        fail "the asset window does not show the imported asset"
    drag_asset "$2" "$3"
}
# Drags the asset's row (or tile) at ($1, $2) of the asset window into the perspective view as a user does: the
# pointer rests on the row, the button goes down and the pointer moves off at once, in ten steps over many frames,
# to ($3, $4) (70 pixels left and 330 up unless told), where the button goes up.
drag_asset() {
    local tx="${3:-$(($1 - 70))}" ty="${4:-$(($2 - 330))}" step
    xdotool mousemove "$1" "$2" sleep 0.3 mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove $(($1 + ($tx - $1) * step / 10)) $(($2 + ($ty - $2) * step / 10)) sleep 0.1
    done
    xdotool sleep 0.5 mouseup 1
}
# Whether no window is named $1 any more.
dialog_gone() { [ -z "$(xdotool search --name "^$1\$" 2>/dev/null)" ]; }
# Return in GTK's dialog named $1 until it is gone: its completion can take the first Return; then its Open or
# Save button at the dialog's bottom right.
confirm_dialog() {
    local gone="dialog_gone '$1'"
    xdotool key Return
    until_true "$gone" 3 || { xdotool key Return; until_true "$gone" 3; } || { click 1138 772; until_true "$gone" 30; } ||
        fail "the \"$1\" dialog stays open"
}
# Saves the project through Ctrl+Shift+S into the new file $1 and waits until the studio has written it.
save_as() {
    chord s shift
    [ -n "$(wait_for_window "Save Project As.." 30)" ] || fail "no \"Save Project As..\" dialog"
    xdotool windowactivate --sync "$(wait_for_window "Save Project As.." 5)" 2>/dev/null
    # The name field has the keyboard; it takes a whole path.
    xdotool key ctrl+a
    xdotool type --delay 90 "$1"
    confirm_dialog "Save Project As.."
    wait_for_line "Saver::Save() -> $1" 30 "$log" || fail "the project was not saved as $1"
}
# Signs in as tester@example.org on the landing of the studio started with `start_studio`, then shows the top view
# alone (Ctrl+2) and sets `vx`, `vy`, `vw` and `vh` to its rectangle (bottom-left origin) and `ox`, `oy` to its
# top-left corner on the screen.
sign_in_to_the_top_view() {
    [ -n "$(wait_for_window "Velmora - New Project")" ] || fail "the main window did not appear"
    sign_in $((1280 / 2 - 25)) $((800 / 2 - 30)) $((1280 / 2 - 25)) $((800 / 2 + 38)) "$log" ||
        fail "no editor after signing in"
    chord 2
    wait_for_line "ScreenLayouts -> mode : 1," 30 "$log" || fail "Ctrl+2 did not give the top view"
    read -r vx vy vw vh < <(grep -o "ScreenLayouts -> mode : 1, views :.*" "$log" | tail -1 | grep -o " 1:([^)]*)" |
        sed 's/.*(//; s/)//; s/,/ /g' | awk '{ printf "%d %d %d %d\n", $1, $2, $3, $4 }')
    [ -n "${vh:-}" ] || fail "no rectangle of the top view"
    ox=$vx
    oy=$((800 - vy - vh))
}
# Ctrl+Q, discarding unsaved work when asked; fails unless the program ends with status 0.
quit_discarding() {
    # A question cancelled earlier in the session said the same line: only one asked after this Ctrl+Q counts.
    local asked
    asked=$(grep -c "AskUnsavedWork() -> asks before : Quit" "$log")
    chord q
    until_true '! kill -0 "$pid" 2>/dev/null ||
        [ "$(grep -c "AskUnsavedWork() -> asks before : Quit" "$log")" -gt "$asked" ]' 30 ||
        fail "Ctrl+Q neither ended the studio nor asked"
    if kill -0 "$pid" 2>/dev/null; then
        # Discard, in the middle of the question.
        until_true "settled 400x100+480+380" 10
        click 639 434
    fi
    wait_for_exit "$pid" 30
    pid=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}
# Pixels of an image as "x y r g b" lines (0 to 255).
pixels() { convert "$1" txt:- | awk -F'[,: ()]+' 'NR > 1 { print $1, $2, $3, $4, $5 }'; }

# The state-machine editor on a 1280x800 screen under openbox: its window covers the views, and its title bar
# draws a light close button at the right end under the main menu bar.
fsm_close_button="20x20+1258+55"
fsm_button_pixels() {
    convert "$work/settle-b.png" -fx "(r>0.7 && g>0.7 && b>0.7) ? 1 : 0" -format "%[fx:int(mean*w*h)]" info:
}
fsm_editor_drawn() { settled "$fsm_close_button" && [ "$(fsm_button_pixels)" -gt 5 ]; }
fsm_editor_closed() { settled "$fsm_close_button" && [ "$(fsm_button_pixels)" -le 5 ]; }
# Window > VisualFSM Editor, until the editor's close button shows. The menu must show before its entry is
# clicked, and a click made on a slow frame can go unseen: the menu and the entry are clicked again then.
open_fsm_editor() {
    local attempt menu="200x300+330+50"
    for attempt in 1 2 3; do
        until_true "settled $menu" 30 || return 1
        cp "$work/settle-b.png" "$work/menu-closed.png"
        click 364 37
        until_true "settled $menu && ! same \"$work/settle-b.png\" \"$work/menu-closed.png\"" 10 || continue
        click 396 284
        until_true fsm_editor_drawn 30 && return 0
    done
    return 1
}
# The editor's close button, once drawn, until the condition $1 holds; a click a slow frame missed is made again.
close_fsm_editor() {
    until_true fsm_editor_drawn 30 || return 1
    click 1268 65
    until_true "$1" 15 && return 0
    fsm_editor_drawn && click 1268 65
    until_true "$1" 30
}
