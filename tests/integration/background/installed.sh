#!/usr/bin/env bash
# The installed program (cmake --install into a temporary prefix, so packaged
# mode) in an X session with a tray host (run through xsession.sh): started by
# autostart it stays hidden with its tray icon, a second start wakes it, a
# double-click on the icon hides it, and "退出" from the tray menu ends it
# with status 0 while hidden.
set -euo pipefail
build="$1"
if [ -n "${MOLVI_TEST_NO_DISPLAY:-}" ]; then
    echo "skipped: no X session with a tray host ($MOLVI_TEST_NO_DISPLAY)"
    exit 77
fi
command -v xdotool >/dev/null || { echo "skipped: xdotool is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-installed.XXXXXX")
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
program="$work/prefix/lib/molvi/molviProgram"
test -x "$program"
test ! -e "$work/prefix/lib/molvi/.molvi-development"
export QT_QPA_PLATFORM=xcb
log="$HOME/molvi/logging.log"

source "$(dirname "${BASH_SOURCE[0]}")/../../program_windows.sh"
logged() { grep -q " $1\]:$2" "$log" 2>/dev/null; }
main_window_hidden() { ! main_window_shown; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

"$program" startup 2>"$work/first.err" &
pid=$!
wait_for logged "$pid" "程序主窗口隐藏！"
test "$(cat "$HOME/molvi/molvi.lock")" = "$pid"
wait_for icon_window >/dev/null
icon=$(icon_window)
main_window_hidden
echo "hidden at start, tray icon $icon"

"$program" again 2>"$work/second.err"
wait_for main_window_shown
echo "a second start showed the window"

xdotool mousemove --window "$icon" 8 8 click --repeat 2 --delay 80 1
wait_for main_window_hidden
echo "a double-click on the icon hid it"

# The menu opens upwards at the cursor; its last entry, nearest the cursor, is "退出".
menu_shown() { [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -ge 2 ]; }
# A click that comes within the double-click's interval, or that a busy tray
# host drops, opens nothing: it is given again, a few times at most.
sleep 1
for attempt in 1 2 3 4; do
    xdotool mousemove --window "$icon" 8 8 click 3
    deadline=$((SECONDS + 15))
    until menu_shown || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
    menu_shown && break
    echo "the tray menu did not open after right-click $attempt, clicking again"
done
wait_for menu_shown
xdotool key Up Return
wait_for ended
status=0
wait "$pid" || status=$?
ended_pid=$pid
pid=""
test "$status" -eq 0
logged "$ended_pid" "程序已退出！"
echo "\"退出\" ended the hidden program with status 0"
