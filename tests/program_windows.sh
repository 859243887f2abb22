# Shell helpers for tests that drive the real program on an X server: sourced,
# they read $log (the program's log file) and $pid (the running program).

# Waits up to 60 s for a command to succeed.
wait_for() {
    local deadline=$((SECONDS + 60))
    until "$@"; do
        if [ $SECONDS -ge $deadline ]; then
            echo "timed out waiting for: $*" >&2
            [ -f "$log" ] && tail -n 20 "$log" >&2
            return 1
        fi
        sleep 0.1
    done
}
# The program's visible windows of at most 64 px a side: the tray icon.
icon_window() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
# The main window, found by the version in its title.
main_window() { xdotool search --all --onlyvisible --pid "$pid" --name '5\.1\.0' 2>/dev/null | head -n 1; }
main_window_shown() { [ -n "$(main_window)" ]; }
