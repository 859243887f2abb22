#!/usr/bin/env bash
# The installed program end to end, in a temporary HOME with an X session, a
# tray host and a session bus (run through home.sh, xsession.sh and
# dbus-run-session): molviProgram_setup.run installs it; started by autostart
# it stays hidden with its icon embedded in the tray; a second start shows the
# first window; screenshots in light and dark are kept; "检查更新" and "立刻更新"
# on 关于 fetch a newer signed installer from nginx and run it, first one that
# only leaves a marker (its question answered "稍后"), then the real installer,
# which replaces the program's files while it runs; "重启" in the question that
# follows starts the new files; "卸载", once confirmed in the window, removes
# it, leaving nothing outside ~/molvi. Then the Debian package's layout,
# unpacked: its confirmed "卸载" starts the package's uninstall script, which
# asks pkexec to remove the package. The program is driven through its
# accessibility tree only.
#
#   installed.sh <molviProgram_setup.run> <installer key file> <default build folder> <Debian package>
set -euo pipefail
# Under pipefail a reader that quits early (grep -q) can fail the writer with
# SIGPIPE, so pipelines below let grep read the whole output.
setup="$1"
key="$2"
default="$3"
deb="$4"
here="$(cd "$(dirname "$0")" && pwd)"
if [ -n "${MOLVI_TEST_NO_DISPLAY:-}" ]; then
    echo "no X session with a tray host: $MOLVI_TEST_NO_DISPLAY" >&2
    exit 1
fi
for tool in nginx xdotool xprop xwininfo import identify curl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
artefacts="$default/test-artefacts/installed"
rm -rf "$artefacts"
mkdir -p "$artefacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-e2e.XXXXXX")
pid=""
nginx_pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
    [ -f "$HOME/molvi/logging.log" ] && cp "$HOME/molvi/logging.log" "$artefacts/"
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=xcb
log="$HOME/molvi/logging.log"
program="$HOME/.local/lib/molvi/molviProgram"
# On a miss the tree goes into the artefacts.
atspi() {
    /usr/bin/python3 "$here/atspi.py" "$@" && return 0
    /usr/bin/python3 "$here/atspi.py" dump >"$artefacts/accessibility-tree.txt" 2>&1
    return 1
}
ms() { date +%s%3N; }
step() { echo "[$((SECONDS))s] $*"; }

source "$(dirname "${BASH_SOURCE[0]}")/../program_windows.sh"
logged() { grep -qF "$1" "$log" 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }

# --- The accessibility bus, up before the program starts so it registers there.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
a11y_ready() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for a11y_ready

# --- The file server: the example add-on and a newer version whose signed
# installer only leaves a marker, published by the publishing tool, served by nginx.
tree="$work/tree"
mkdir -p "$work/release" "$work/nginx"
cat >"$work/release/molviProgram_setup.run" <<'MARKER'
#!/bin/sh
printf 'installer started: %s\n' "$0" >"$HOME/molvi/update-marker"
MARKER
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port/"
"$default/bin/molviPublish" --base "$base" --out "$tree" --program-version 5.2.0 \
    --installer "$work/release/molviProgram_setup.run" --sign-key "$key" "$default"/addon-packages/*/ >/dev/null
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
    access_log $work/nginx/access.log;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    types { application/json json; }
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$port;
        root $tree;
    }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" -g 'daemon off;' &
nginx_pid=$!
served() { curl -sf "${base}Code/program/index.json" >/dev/null; }
wait_for served
export MOLVI_SERVER_URL="$base"
step "nginx serves $tree on $base"

# --- Install for this user.
"$setup" --unattended >"$work/install.log"
test -x "$program"
entry="$HOME/.local/share/applications/molvi小程序.desktop"
grep -qx "Exec=\"$program\"" "$entry"
step "installed with $(basename "$setup")"

# --- Started by autostart with "autoHide" on: hidden, its icon in the tray.
"$program" startup >"$work/first.out" 2>&1 &
pid=$!
wait_for logged "程序主窗口隐藏！"
wait_for icon_window >/dev/null
icon=$(icon_window)
main_window_shown && { echo "the window showed at an autostart" >&2; exit 1; }
xprop -id "$icon" _XEMBED_INFO | grep '_XEMBED_INFO(_XEMBED_INFO) = ' >/dev/null
root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
parent=$(xwininfo -id "$icon" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
[ -n "$parent" ] && [ "$parent" != "$root" ]
# The window class is what the menu entry's StartupWMClass names.
wm_class=$(grep '^StartupWMClass=' "$entry" | cut -d= -f2)
xprop -id "$icon" WM_CLASS | grep "\"$wm_class\"" >/dev/null
step "hidden at start; tray icon $icon embedded under $parent"

# --- A second start ends with status 0 and the first window maps.
"$program" >"$work/second.out" 2>&1
second_end=$(ms)
wait_for main_window_shown
shown_after=$(($(ms) - second_end))
step "second start exited 0; the first window mapped ${shown_after} ms later"
echo "window mapped ${shown_after} ms after the second start ended" >"$artefacts/second-start.txt"

# --- Light and dark: the settings file changed on disk, which the program follows.
window=$(main_window)
shoot() {
    import -window "$window" "$work/shot.png"
    test -s "$work/shot.png"
}
set_theme() {
    /usr/bin/python3 - "$HOME/molvi/settings.json" "$1" <<'PY'
import json, sys
path, theme = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as f:
    settings = json.load(f)
settings["theme"] = theme
with open(path, "w", encoding="utf-8") as f:
    f.write(json.dumps(settings, ensure_ascii=False, indent=4))
PY
}
# The window's mean lightness tells the themes apart (0 black .. 1 white).
looks() {
    shoot
    local mean
    mean=$(identify -format '%[fx:mean]' "$work/shot.png")
    /usr/bin/python3 -c "import sys; sys.exit(0 if ($mean < 0.5) == ('$1' == 'dark') else 1)"
}
set_theme Theme.DARK
wait_for looks dark
cp "$work/shot.png" "$artefacts/dark.png"
set_theme Theme.LIGHT
wait_for looks light
cp "$work/shot.png" "$artefacts/light.png"
step "screenshots in $artefacts: light.png, dark.png"

# --- The self-update through the about page: check, offer, download, verify, start.
atspi wait "molvi小程序 5.1.0" "frame"
atspi press "检查更新" "push button"
wait_for logged "服务器最新版本：5.2.0"
# The offer is an alert, which screen readers announce.
atspi wait "提示" "alert"
atspi press "立刻更新" "push button"
wait_for logged "签名校验通过"
wait_for test -f "$HOME/molvi/update-marker"
logged "已启动安装包"
grep -q "molviProgramUpdate.run" "$HOME/molvi/update-marker"
rm "$HOME/molvi/update-marker"
wait_for logged "新版本5.2.0已安装！"
# The question after the update: "稍后" keeps this program running.
atspi press "稍后" "push button"
kill -0 "$pid"
step "检查更新 offered 5.2.0; 立刻更新 downloaded, verified and ran its installer; 稍后 kept the program"

# --- The same with the real installer, signed as the newer version: it
# replaces the files beside the running program, which then asks to restart;
# "重启" starts the new files and ends the old program.
"$default/bin/molviPublish" --base "$base" --out "$tree" --program-version 5.2.0 \
    --installer "$setup" --sign-key "$key" >/dev/null
old_pid=$pid
old_inode=$(stat -c %i "$program")
old_log_lines=$(wc -l <"$log")
fresh() { tail -n +"$((old_log_lines + 1))" "$log" | grep -F "$1" >/dev/null; }
atspi press "检查更新" "push button"
wait_for fresh "服务器最新版本：5.2.0"
atspi press "立刻更新" "push button"
wait_for fresh "新版本5.2.0已安装！"
kill -0 "$old_pid"
[ "$(stat -c %i "$program")" != "$old_inode" ] || { echo "the installer did not replace the program file" >&2; exit 1; }
atspi press "立即重启" "push button"
wait_for ended "$old_pid"
restarted() {
    pid=$(find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$program" 2>/dev/null | head -n 1 | cut -d/ -f3)
    [ -n "$pid" ]
}
wait_for restarted
# The new process runs the file the installer wrote.
[ "$(stat -L -c %i "/proc/$pid/exe")" = "$(stat -c %i "$program")" ]
wait_for main_window_shown
step "立刻更新 with the real installer replaced the program; 重启 started the new files (pid $pid)"

# --- "卸载" asks in the window; confirmed, it starts the uninstall script,
# which closes the program and removes it.
atspi press "卸载" "push button"
atspi press "确认卸载" "push button"
wait_for ended "$pid"
pid=""
uninstalled() { [ ! -e "$HOME/.local/lib/molvi" ]; }
wait_for uninstalled
left=$(find "$HOME" -mindepth 1 -path "$HOME/molvi" -prune -o -iname "*molvi*" -print)
if [ -n "$left" ] || [ -n "$(find "$HOME/.local" -type f 2>/dev/null)" ]; then
    echo "left behind outside ~/molvi:" >&2
    echo "$left" >&2
    find "$HOME/.local" -type f >&2
    exit 1
fi
test -f "$HOME/molvi/settings.json"
step "卸载 removed the program; ~/molvi stays"

# --- The Debian package's layout (unpacked, the test is no root): "卸载" finds
# the uninstall script beside the program and starts it. pkexec is the system's
# privilege boundary, so a stand-in first on PATH records what it was asked.
debroot="$work/deb"
dpkg-deb -x "$deb" "$debroot"
mkdir "$work/standin"
cat >"$work/standin/pkexec" <<'STANDIN'
#!/bin/sh
printf '%s\n' "$@" >"$PKEXEC_RECORD.part" && mv "$PKEXEC_RECORD.part" "$PKEXEC_RECORD"
STANDIN
chmod +x "$work/standin/pkexec"
PATH="$work/standin:$PATH" PKEXEC_RECORD="$work/pkexec-call" "$debroot/usr/lib/molvi/molviProgram" \
    >"$work/deb.out" 2>&1 &
pid=$!
wait_for main_window_shown
atspi press "卸载" "push button"
atspi press "确认卸载" "push button"
wait_for test -f "$work/pkexec-call"
test "$(cat "$work/pkexec-call")" = "$(printf '%s\n' /usr/bin/apt-get --yes remove "$(dpkg-deb -f "$deb" Package)")"
logged "已启动卸载程序$debroot/usr/lib/molvi/uninstall.sh！"
# The program itself keeps running; the package manager takes its files.
kill -0 "$pid"
kill -TERM "$pid"
wait_for ended "$pid"
pid=""
step "卸载 from the Debian package's layout started its uninstall script, which asked pkexec to remove the package"
if [ $SECONDS -gt 180 ]; then
    echo "the end-to-end run took ${SECONDS} s, more than 3 minutes" >&2
    exit 1
fi
echo "installed program end to end in ${SECONDS} s"
