#!/usr/bin/env bash
# The per-user installer molviProgram_setup.run in a temporary HOME: what it
# writes under ~/.local, that it asks a running copy to close (and changes
# nothing when the copy stays), an update over an earlier installation, and the
# uninstall script removing exactly that, with and without the user's data;
# the menu entry and the icon in XDG_DATA_HOME.
set -euo pipefail
trap 'echo "setup.sh:$LINENO: failed: $BASH_COMMAND" >&2' ERR
build="$1"
command -v cpack >/dev/null || { echo "skipped: cpack is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-setup.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# A release is never packed without the key its program trusts; without one
# the package generators refuse before they pack anything.
if [ -z "$(sed -n 's/^MOLVI_INSTALLER_PUBLIC_KEY:[A-Z]*=//p' "$build/CMakeCache.txt")" ]; then
    for generator in STGZ DEB; do
        if (cd "$build" && cpack -G "$generator" -B "$work/refused") >"$work/refused.log" 2>&1; then
            echo "cpack -G $generator packed a release without an installer key" >&2
            exit 1
        fi
        grep -q "refusing to pack a release without an installer public key" "$work/refused.log"
    done
    test -z "$(find "$work/refused" -name '*.run' -o -name '*.deb' 2>/dev/null)"
    echo "cpack refused to pack without an installer key"
fi
# The packages under test need no key: they never update themselves.
(cd "$build" && cpack -G STGZ -D CPACK_MOLVI_KEYLESS_TEST_PACKAGE=ON -B "$work/out") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }
setup="$work/out/molviProgram_setup.run"
test -x "$setup"

local_dir="$HOME/.local"
install_dir="$local_dir/lib/molvi"
program="$install_dir/molviProgram"
entry="$local_dir/share/applications/molvi小程序.desktop"
autostart="$XDG_CONFIG_HOME/autostart/molvi小程序.desktop"

# Waits up to 60 s for a command to succeed.
wait_for() {
    local deadline=$((SECONDS + 60))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || { echo "timed out waiting for: $*" >&2; return 1; }
        sleep 0.1
    done
}
ended() { ! kill -0 "$1" 2>/dev/null; }
# Everything under HOME, the folders home.sh made and ~/molvi left out.
snapshot() {
    (cd "$HOME" && find . -mindepth 1) |
        { grep -vE '^\./(molvi(/|$)|\.config$|\.cache$|\.runtime$|\.local$|\.local/share$)' || true; } | LC_ALL=C sort
}

# Whole output first: grep -q closing the pipe early would fail the writer.
help=$("$setup" --help)
grep -q -- --unattended <<<"$help"
if "$setup" --bogus >/dev/null 2>&1; then
    echo "an unknown option was accepted" >&2
    exit 1
fi

snapshot >"$work/before"
"$setup" --unattended </dev/null >"$work/install.log"
test -x "$program"
test -x "$install_dir/uninstall.sh"
test ! -e "$install_dir/.molvi-development"
grep -qx "Exec=\"$program\"" "$entry"
command -v desktop-file-validate >/dev/null && desktop-file-validate "$entry"
test -f "$local_dir/share/icons/hicolor/256x256/apps/molviProgram.png"
# The add-on SDK stays out of a user's installation.
test ! -e "$local_dir/include" && test ! -e "$local_dir/bin" && test ! -e "$local_dir/lib/cmake"
snapshot >"$work/installed"
echo "installed: $(wc -l <"$work/installed") entries (${SECONDS}s)"

# A running copy (packaged mode, offscreen) is asked to close; --no-start leaves it closed.
"$program" >"$work/first.out" 2>&1 &
pids+=($!)
running=$!
wait_for grep -q "$running" "$HOME/molvi/molvi.lock" 2>/dev/null
# On a terminal the user is asked first: "n" leaves the copy running and its files alone.
if command -v script >/dev/null; then
    if printf 'n\n' | script -qec "\"$setup\"" /dev/null >"$work/declined.log" 2>&1; then
        echo "the installer went on after the user declined" >&2
        exit 1
    fi
    grep -q "正在运行，关闭它并继续" "$work/declined.log"
    kill -0 "$running"
fi
"$setup" --unattended --no-start </dev/null >"$work/update.log"
wait_for ended "$running"
grep -q "正在请求molvi小程序关闭" "$work/update.log"
snapshot | diff "$work/installed" -
echo "a running copy was closed before the files were replaced (${SECONDS}s)"

# A copy that does not close keeps its files: nothing is written.
cp "$(command -v sleep)" "$install_dir/holdout"
bash -c "trap '' TERM; exec \"$install_dir/holdout\" 600" &
pids+=($!)
holdout=$!
holding() { [ "$(readlink "/proc/$holdout/exe" 2>/dev/null)" = "$install_dir/holdout" ]; }
wait_for holding
printf 'changed' >"$install_dir/source/img/title.png"
if "$setup" --unattended </dev/null >"$work/refused.log" 2>&1; then
    echo "the installer overwrote a running copy's files" >&2
    exit 1
fi
grep -q "没有关闭" "$work/refused.log"
cmp -s <(printf changed) "$install_dir/source/img/title.png"
kill -9 "$holdout"
wait_for ended "$holdout"
rm "$install_dir/holdout"
echo "a copy that stayed kept its files (${SECONDS}s)"

# Updating over the earlier installation restores the file and keeps one uninstaller.
"$setup" --unattended </dev/null >"$work/again.log"
if cmp -s <(printf changed) "$install_dir/source/img/title.png"; then
    echo "the update left the changed file" >&2
    exit 1
fi
snapshot | diff "$work/installed" -

# Uninstall while running and with autostart on: the copy closes, everything the
# installer wrote goes, and so does the autostart entry; ~/molvi stays.
"$program" >"$work/second.out" 2>&1 &
pids+=($!)
running=$!
wait_for grep -q "$running" "$HOME/molvi/molvi.lock" 2>/dev/null
mkdir -p "$(dirname "$autostart")"
printf '[Desktop Entry]\nType=Application\nExec="%s" startup\n' "$program" >"$autostart"
# Nobody to ask (no terminal, no dialog tool): it refuses and changes nothing.
if env -u DISPLAY -u WAYLAND_DISPLAY "$install_dir/uninstall.sh" </dev/null >"$work/unasked.log" 2>&1; then
    echo "the uninstall script went on without asking anyone" >&2
    exit 1
fi
grep -q "无法询问是否卸载" "$work/unasked.log"
kill -0 "$running"
test -f "$autostart" && test -x "$program"
# On a terminal "n" keeps everything; "y" would go on.
if command -v script >/dev/null; then
    if printf 'n\n' | script -qec "\"$install_dir/uninstall.sh\"" /dev/null >"$work/kept.log" 2>&1; then
        echo "the uninstall script went on after the user declined" >&2
        exit 1
    fi
    grep -q "已取消卸载" "$work/kept.log"
    kill -0 "$running"
    test -f "$autostart" && test -x "$program"
fi
# A dialog tool on the desktop asks instead; its "no" keeps everything too.
mkdir -p "$work/dialog"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\nexit 1\n' "$work/dialog/asked" >"$work/dialog/zenity"
chmod +x "$work/dialog/zenity"
if DISPLAY=:99 PATH="$work/dialog:$PATH" "$install_dir/uninstall.sh" </dev/null >/dev/null 2>&1; then
    echo "the uninstall script went on after the dialog said no" >&2
    exit 1
fi
grep -q -- "--question" "$work/dialog/asked"
test -f "$autostart" && test -x "$program"
# The about page asks in its window and passes the answer.
"$install_dir/uninstall.sh" --unattended </dev/null >"$work/uninstall.log"
wait_for ended "$running"
test ! -e "$autostart"
rmdir "$(dirname "$autostart")"
snapshot | diff "$work/before" -
test -f "$HOME/molvi/settings.json"
echo "uninstalled: nothing left outside ~/molvi (${SECONDS}s)"

# --purge takes the user's data as well.
"$setup" --unattended </dev/null >/dev/null
"$install_dir/uninstall.sh" --unattended --purge </dev/null >/dev/null
test ! -e "$HOME/molvi"
snapshot | diff "$work/before" -
echo "uninstalled with --purge: ~/molvi is gone too (${SECONDS}s)"

# The menu entry and the icon follow XDG_DATA_HOME, and the uninstall script
# takes them from there whatever the variable says by then; --prefix overrides it.
data="$HOME/data"
XDG_DATA_HOME="$data" "$setup" --unattended </dev/null >/dev/null
grep -qx "Exec=\"$program\"" "$data/applications/molvi小程序.desktop"
test -f "$data/icons/hicolor/256x256/apps/molviProgram.png"
test ! -e "$entry" && test ! -e "$local_dir/share/icons"
"$install_dir/uninstall.sh" --unattended </dev/null >/dev/null
test ! -e "$data"
snapshot | diff "$work/before" -
XDG_DATA_HOME="$data" "$setup" --unattended --prefix="$HOME/opt" </dev/null >/dev/null
test -f "$HOME/opt/share/applications/molvi小程序.desktop"
test ! -e "$data"
"$HOME/opt/lib/molvi/uninstall.sh" --unattended </dev/null >/dev/null
snapshot | diff "$work/before" -
echo "the menu entry and the icon went to XDG_DATA_HOME and left from there (${SECONDS}s)"
