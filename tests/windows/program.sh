#!/usr/bin/env bash
# The Windows program end to end under Wine, in a prefix of its own inside the
# build tree (real Desktop and Downloads folders, HOME there too) on an X
# server of its own: molviProgram_setup.exe installs silently; the installed
# program ends within seconds after close and after restart; against a local
# file server the example add-on installs and reinstalls and the program loads
# it, a segmented download arrives with the right SHA-256, the program's log
# has no ERROR line; a picture of the window is kept; the installer check
# answers for a signed, an unsigned and a changed installer; the uninstaller
# removes the program and keeps the data folder.
#   program.sh <Windows build folder> <Linux build folder (file server, publisher)>
set -euo pipefail
# A Wine prefix is about 700 MB: as root the run takes a private mount
# namespace and keeps its whole work folder in a tmpfs there, so nothing of it
# reaches the disk and a killed run leaves nothing behind.
if [ "$(id -u)" -eq 0 ] && [ -z "${MOLVI_WINE_NAMESPACE:-}" ] && command -v unshare >/dev/null; then
    MOLVI_WINE_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
win=$(realpath "$1")
linux=$(realpath "$2")
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$wine" "$wineserver" Xvfb xdotool import osslsigncode openssl sha256sum python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (see scripts/windows/deps.sh)" >&2; exit 1; }
done
setup="$win/packages/molviProgram_setup.exe"
cases="$win/stage/cases"
artefacts="$win/test-artefacts"
rm -rf "$artefacts"
mkdir -p "$artefacts"

# The test command clears the folder test-tmpdir names, should a run be killed.
mkdir -p "$win/wine-tests"
echo "$win/wine-tests" >"$win/test-tmpdir"
work=$(mktemp -d "$win/wine-tests/run.XXXXXX")
if [ -n "${MOLVI_WINE_NAMESPACE:-}" ]; then
    mount -t tmpfs -o size=3g,mode=0700 molvi-wine "$work"
else
    echo "note: not root, the Wine prefix goes to the disk ($work)"
fi
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
xvfb=""
data=""
server=""
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    [ -n "$server" ] && kill "$server" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -f "$data/logging.log" ] && cp "$data/logging.log" "$artefacts/"
    # Lazily: a process still ending may hold the folder for a moment.
    [ -n "${MOLVI_WINE_NAMESPACE:-}" ] && umount -l "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
passed=0
pass() { echo "PASS $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# check <description> <command...>
check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
# Waits up to $1 seconds for a command to succeed.
wait_for() {
    local limit=$1 deadline
    shift
    deadline=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.2
    done
}

# --- An X server and a Wine prefix of our own.
exec 8<> <(:)
Xvfb -displayfd 8 -screen 0 1280x800x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 number <&8 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
start=$SECONDS
timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
timeout 300 "$wineserver" -w
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -1)
profile="$WINEPREFIX/drive_c/users/$user"
# Wine links these to $HOME; the program must see folders of the user's own.
for folder in Desktop Downloads Documents; do
    rm -f "$profile/$folder"
    mkdir -p "$profile/$folder"
done
data="$profile/molvi"
log="$data/logging.log"
installed="$profile/AppData/Local/Programs/molvi小程序"
program="$installed/molviProgram.exe"
echo "wine prefix ready after $((SECONDS - start)) s"

# --- The file server: the Windows example add-on and a file for the download.
tree="$work/tree"
mkdir -p "$tree/files"
"$linux/bin/molviFileServer" --root "$tree" --port-file "$work/port" --parent $$ >"$work/server.log" 2>&1 &
server=$!
wait_for 10 test -s "$work/port" || { echo "the file server did not start" >&2; exit 1; }
base="http://127.0.0.1:$(cat "$work/port")/"
"$linux/bin/molviPublish" --base "$base" --out "$tree" "$win/addon-packages"/*/ >/dev/null
head -c $((24 * 1024 * 1024)) /dev/urandom >"$tree/files/payload.bin"
export MOLVI_SERVER_URL="$base"
# Wine hands the environment on to the Windows programs.
export WINEDEBUG=-all

# --- Install.
timeout 120 "$wine" "$setup" /S >/dev/null 2>&1 || true
wait_for 60 test -f "$installed/unins000.exe" || true
check "the installer put the program and unins000.exe into %LOCALAPPDATA%\\Programs" \
    test -f "$program" -a -f "$installed/unins000.exe" -a -f "$installed/platforms/qwindows.dll"
check "the program folder holds no D-Bus library" bash -c "! ls '$installed' | grep -qi dbus"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\molvi小程序'
check "the uninstaller is registered under HKCU's Uninstall key" \
    bash -c "timeout 60 '$wine' reg query '$uninstall_key' /v UninstallString 2>/dev/null | tr -d '\r' | grep -q 'unins000.exe'"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/molvi小程序.lnk"
check "the Start menu has the program's entry" test -f "$shortcut"

# --- Ending: close and restart end the process within seconds.
ended_within() { timeout "$1" "$wine" "$program" >/dev/null 2>&1; }
MOLVI_EXIT_AFTER_START=close
export MOLVI_EXIT_AFTER_START
check "the program ends within 30 s after 关闭" ended_within 30
count_starts() { grep -c '程序启动参数' "$log" 2>/dev/null || true; }
before=$(count_starts)
MOLVI_EXIT_AFTER_START=restart
check "the program ends within 30 s after 重启" ended_within 30
unset MOLVI_EXIT_AFTER_START
restarted() { [ "$(count_starts)" -gt "$before" ] && grep -q '程序正在重启中' "$log"; }
check "the restart started the program again" wait_for 60 restarted
timeout 30 "$wine" taskkill /F /IM molviProgram.exe >/dev/null 2>&1 || true
timeout 60 "$wineserver" -w || true

# --- The example add-on: installed, then installed again over itself.
curl -s "${base}Code/addon/hello/addon.json" -o "$work/hello.json"
if timeout 120 "$wine" "$cases/molvi_windows_addon.exe" "$(timeout 30 "$wine" winepath -w "$work/hello.json" 2>/dev/null | tr -d '\r')" 2 \
    >"$artefacts/addon-install.txt" 2>&1; then
    pass "the example add-on installs and reinstalls"
else
    fail "the example add-on installs and reinstalls (see $artefacts/addon-install.txt)"
fi

# --- A segmented download with the right SHA-256.
target=$(timeout 30 "$wine" winepath -w "$profile/Downloads/payload.bin" 2>/dev/null | tr -d '\r')
timeout 180 "$wine" "$cases/molvi_bench_download.exe" multi "${base}files/payload.bin" "$target" \
    >"$artefacts/download.txt" 2>&1 || true
check "a segmented download arrives with the right SHA-256" \
    test "$(sha256sum <"$tree/files/payload.bin")" = "$(sha256sum <"$profile/Downloads/payload.bin" 2>/dev/null)"

# --- The program with the add-on, its window, its log.
("$wine" "$program" >/dev/null 2>&1 &)
# The add-on's own line: its module loaded and its addonInit ran.
shown() { grep -q '程序主窗口展示' "$log" && grep -q '示例插件初始化成功' "$log"; }
if wait_for 60 shown; then
    pass "the program starts and loads the installed add-on"
else
    fail "the program starts and loads the installed add-on"
fi
# picture <name>: the main window as it shows now.
picture() {
    local window
    sleep 5 # the start's animations have ended
    window=$(xdotool search --onlyvisible --name '5\.1\.0' 2>/dev/null | head -1) || true
    import -display "$DISPLAY" -window "${window:-root}" "$artefacts/$1.png" 2>/dev/null || true
    timeout 30 "$wine" taskkill /F /IM molviProgram.exe >/dev/null 2>&1 || true
    timeout 60 "$wineserver" -w || true
}
picture program-windows-wine-light
# The same in the dark theme.
python3 - "$data/settings.json" <<'PY'
import json, sys
table = json.load(open(sys.argv[1], encoding="utf-8"))
table["theme"] = "Theme.DARK"
json.dump(table, open(sys.argv[1], "w", encoding="utf-8"), ensure_ascii=False)
PY
count_shown() { grep -c '程序主窗口展示' "$log" 2>/dev/null || true; }
shown_before=$(count_shown)
("$wine" "$program" >/dev/null 2>&1 &)
shown_again() { [ "$(count_shown)" -gt "$shown_before" ]; }
if wait_for 60 shown_again; then
    picture program-windows-wine-dark
else
    fail "the program starts again in the dark theme"
fi
errors=$(grep -c '^\[ERROR' "$log" 2>/dev/null || true)
check "the program's log has no ERROR line" test "${errors:-0}" -eq 0
[ "${errors:-0}" -eq 0 ] || grep '^\[ERROR' "$log" | head -5

# --- The installer check: signed, unsigned and changed after signing.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=molvi test signer" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "molvi小程序" -h sha256 \
    -in "$setup" -out "$work/signed.exe" >/dev/null
cp "$setup" "$work/unsigned.exe"
cp "$work/signed.exe" "$work/changed.exe"
python3 - "$work/changed.exe" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0xFF
open(sys.argv[1], "wb").write(bytes(data))
PY
(cd "$work" && timeout 60 "$wine" "$cases/molvi_windows_trust.exe" signed.exe unsigned.exe changed.exe 2>/dev/null) |
    tr -d '\r' >"$artefacts/trust.txt" || true
# Wine takes a self-signed certificate as trusted; Windows refuses its root.
check "the installer check passes the signed installer (as far as Wine checks)" grep -qx 'signed.exe: trusted' "$artefacts/trust.txt"
check "the installer check refuses the unsigned installer" grep -qx 'unsigned.exe: the file is not signed' "$artefacts/trust.txt"
check "the installer check refuses the changed installer" grep -qx 'changed.exe: the file was changed after signing' "$artefacts/trust.txt"

# --- Uninstall: the program goes, the data folder stays.
timeout 120 "$wine" "$installed/unins000.exe" /S >/dev/null 2>&1 || true
wait_for 60 test ! -e "$program" || true
timeout 60 "$wineserver" -w || true
check "the uninstaller removes the program folder and its Start-menu entry" test ! -e "$installed" -a ! -e "$shortcut"
check "the uninstaller keeps the data folder" test -f "$data/settings.json" -a -f "$data/addon/hello/hello.dll"
check "the uninstaller removes its Uninstall key" \
    bash -c "! timeout 60 '$wine' reg query '$uninstall_key' >/dev/null 2>&1"

echo "$failures of $((passed + failures)) Windows program cases failed"
[ "$failures" -eq 0 ]
