#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the program runs packaged from it,
# every ELF file finds its libraries through $ORIGIN alone, and the menu entry,
# icons and AppStream record are where desktops look and pass their validators.
set -euo pipefail
build="$1"
for tool in desktop-file-validate appstreamcli readelf; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-layout.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

program="$prefix/lib/molvi/molviProgram"
test -x "$program"
test ! -e "$prefix/lib/molvi/.molvi-development"

for file in "$prefix"/lib/molvi/molviProgram "$prefix"/lib/molvi/*.so; do
    runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p')
    if [ "$runpath" != '$ORIGIN' ]; then
        echo "$file: library search path '$runpath', expected \$ORIGIN" >&2
        exit 1
    fi
done
# No library comes from the build tree, even with the build folder gone from view.
if LD_LIBRARY_PATH= ldd "$program" | grep -E "not found|$build" >&2; then
    exit 1
fi

entry="$prefix/share/applications/molvi小程序.desktop"
desktop-file-validate "$entry"
grep -qx 'Name=molvi小程序' "$entry"
grep -qx "Exec=$program" "$entry"
grep -qx 'Icon=molviProgram' "$entry"
grep -qx 'StartupWMClass=molviProgram' "$entry"
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml
grep -q '<launchable type="desktop-id">molvi小程序.desktop</launchable>' "$prefix"/share/metainfo/*.metainfo.xml

# Each icon is a PNG of the size its folder names (width and height from the IHDR chunk).
for size in 16 22 24 32 48 64 128 256 512; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/molviProgram.png"
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
        awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
        echo "$icon is ${width}x$height" >&2
        exit 1
    fi
done
test -s "$prefix/share/icons/hicolor/scalable/apps/molviProgram.svg"
test -s "$prefix/share/doc/molvi/copyright"
gzip -t "$prefix/share/doc/molvi/changelog.gz"

# The program starts from the prefix and ends cleanly.
MOLVI_EXIT_AFTER_START=close "$program" >"$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
grep -q "程序已退出！" "$HOME/molvi/logging.log"
echo "installed layout is sound"
