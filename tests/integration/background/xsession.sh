#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb on a free display) with a
# system tray host (trayer). When Xvfb or trayer is not installed, the command
# runs without a display and with MOLVI_TEST_NO_DISPLAY naming what is missing,
# so it can skip.
set -u
missing=""
for tool in Xvfb trayer; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    MOLVI_TEST_NO_DISPLAY="not installed:$missing" "$@"
    exit $?
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-x.XXXXXX")
xvfb=""
trayer=""
cleanup() {
    [ -n "$trayer" ] && kill "$trayer" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a display number nobody uses and reports it once ready.
# -noreset: without it the server resets whenever its last client leaves
# (here the first xdotool probe), refusing a trayer that connects meanwhile.
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
deadline=$((SECONDS + 60))
until [ -s "$work/display" ]; do
    if ! kill -0 "$xvfb" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
export DISPLAY=":$(head -n 1 "$work/display")"
# The xembed tray of the X server, not a StatusNotifier host on some session bus.
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

start_trayer() {
    trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 32 \
        >>"$work/trayer.log" 2>&1 &
    trayer=$!
}
start_trayer
if command -v xdotool >/dev/null; then
    deadline=$((SECONDS + 60))
    until xdotool search --onlyvisible --class trayer >/dev/null 2>&1; do
        # Should trayer still miss the display, it is started again while
        # the server runs.
        if ! kill -0 "$trayer" 2>/dev/null && kill -0 "$xvfb" 2>/dev/null && [ $SECONDS -lt $deadline ]; then
            sleep 0.2
            start_trayer
        fi
        if ! kill -0 "$trayer" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
            echo "trayer did not start:" >&2
            cat "$work/trayer.log" "$work/xvfb.log" >&2
            exit 1
        fi
        sleep 0.05
    done
fi

"$@"
