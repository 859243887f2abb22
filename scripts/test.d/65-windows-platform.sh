#!/usr/bin/env bash
# Builds the Win32 half of the platform layer with its test runner (mingw-w64,
# static runtime) and runs the runner under Wine in a throw-away prefix.
set -euo pipefail
# A Wine prefix is about 700 MB: as root the step takes a private mount
# namespace and keeps the prefix in a tmpfs there, off the disk.
if [ "$(id -u)" -eq 0 ] && [ -z "${MOLVI_WINE_NAMESPACE:-}" ] && command -v unshare >/dev/null; then
    MOLVI_WINE_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
cd "$(dirname "$0")/../.."

compiler=x86_64-w64-mingw32-g++
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$compiler" "$wine" "$wineserver"; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (packages g++-mingw-w64-x86-64 and wine64, see scripts/deps.sh)" >&2
        exit 1
    fi
done

out=build/windows
mkdir -p "$out"
flags=(-std=c++20 -Wall -Wextra -Wshadow -Werror -O1 -Isource -Itests/windows)
objects=()
pids=()
for file in source/platform/win/*.cpp tests/windows/*.cpp; do
    object="$out/$(echo "${file%.cpp}" | tr / _).o"
    objects+=("$object")
    "$compiler" "${flags[@]}" -c "$file" -o "$object" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
[ $status -eq 0 ] || { echo "the Win32 sources do not build" >&2; exit 1; }
runner="$out/platform-runner.exe"
libraries=(-lshell32 -ladvapi32 -lole32 -lwinhttp -lws2_32 -lwintrust -lcrypt32)
"$compiler" -static -static-libgcc -static-libstdc++ "${objects[@]}" -o "$runner" "${libraries[@]}"
# The same cases as a GUI program, the way the program itself is built on Windows.
"$compiler" -static -static-libgcc -static-libstdc++ -mwindows "${objects[@]}" -o "$out/platform-runner-gui.exe" \
    "${libraries[@]}"
echo "built $runner"

# A prefix of our own: nothing of the user's Wine is read or changed. It lies
# in the build tree, since the cases run programs from it and /tmp may be noexec.
prefix=$(mktemp -d "$PWD/$out/prefix.XXXXXX")
[ -z "${MOLVI_WINE_NAMESPACE:-}" ] || mount -t tmpfs -o size=2g,mode=0700 molvi-wine "$prefix"
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
# Wine spells Windows names in Unix file names by the locale: UTF-8, whatever the caller has.
export LC_ALL=C.UTF-8
# No Mono/Gecko install prompts, no menu entries written into the host desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    "$wineserver" -k >/dev/null 2>&1 || true
    [ -z "${MOLVI_WINE_NAMESPACE:-}" ] || umount -l "$prefix" 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT

start=$(date +%s)
# Creates the prefix and waits until its set-up processes have ended, so the
# tests' registry writes cannot race with it.
timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
timeout 300 "$wineserver" -w
# No X server here: Wine's null display driver still gives windows and their messages.
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null 2>&1
echo "wine prefix ready after $(($(date +%s) - start)) s"

status=0
timeout 600 "$wine" "$runner" "$@" 2>&1 | tr -d '\r' || status=$?
timeout 60 "$wineserver" -w || true
echo "windows platform cases took $(($(date +%s) - start)) s"
exit "$status"
