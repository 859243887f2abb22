#!/usr/bin/env bash
# Cross-builds Qt 5 (qtbase and qtsvg, only the parts the program uses) for
# Windows x64 from Debian's source packages into a cache folder outside the
# clone, keyed on the source versions, the toolchain, the flags and this
# script. Prints the Qt prefix. Reuses a finished build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

configure_flags=(
    -xplatform win32-g++ -opensource -confirm-license -release -shared
    -nomake examples -nomake tests -no-compile-examples
    -no-opengl -no-dbus -no-icu -no-fontconfig
    -no-feature-tabletevent -no-sql-sqlite -no-feature-sql -no-feature-concurrent -no-feature-xml -no-feature-testlib
    -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype -qt-doubleconversion -system-zlib
)

qtbase_version=$(molvi_source_version qtbase-opensource-src)
qtsvg_version=$(molvi_source_version qtsvg-opensource-src)
key=$({
    echo "$qtbase_version $qtsvg_version"
    molvi_toolchain_version
    echo "${configure_flags[*]}"
    sha256sum "$here/qt.sh" "$here/common.sh" | cut -d' ' -f1
} | molvi_hash)
prefix="$MOLVI_WINDOWS_CACHE/qt-$key"
if [ -e "$prefix/.done" ]; then
    echo "$prefix"
    exit 0
fi
# Asked only whether the cache holds it.
[ -z "${MOLVI_WINDOWS_CACHE_ONLY:-}" ] || exit 3

mkdir -p "$MOLVI_WINDOWS_CACHE"
exec 9>"$MOLVI_WINDOWS_CACHE/qt-$key.lock"
flock 9
[ -e "$prefix/.done" ] && { echo "$prefix"; exit 0; }

bin=$(molvi_toolchain_bin)
qtbase=$(molvi_fetch_source qtbase-opensource-src)
qtsvg=$(molvi_fetch_source qtsvg-opensource-src)
work="$MOLVI_WINDOWS_CACHE/work-qt-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work/qtbase" "$work/qtsvg"
start=$(date +%s)
echo "building Qt for Windows into $prefix with $MOLVI_WINDOWS_JOBS jobs (logs in $work)" >&2
# No host library may leak into the Windows build through pkg-config.
export PKG_CONFIG_LIBDIR="$work/no-pkgconfig" PKG_CONFIG_PATH=""
(
    cd "$work/qtbase"
    export MAKEFLAGS="-j$MOLVI_WINDOWS_JOBS"
    "$qtbase/configure" "${configure_flags[@]}" -prefix "$prefix" \
        -device-option CROSS_COMPILE="$bin/$MOLVI_TRIPLE-" >configure.log 2>&1 </dev/null
    make -j"$MOLVI_WINDOWS_JOBS" >make.log 2>&1
    make install >install.log 2>&1
) || { echo "building qtbase failed, see the logs in $work/qtbase" >&2; exit 1; }
(
    cd "$work/qtsvg"
    "$prefix/bin/qmake" "$qtsvg" >configure.log 2>&1
    make -j"$MOLVI_WINDOWS_JOBS" >make.log 2>&1
    make install >install.log 2>&1
) || { echo "building qtsvg failed, see the logs in $work/qtsvg" >&2; exit 1; }
echo "qtbase $qtbase_version, qtsvg $qtsvg_version built in $(($(date +%s) - start)) s" >"$prefix/.done"
cat "$prefix/.done" >&2
rm -rf "$work"
echo "$prefix"
