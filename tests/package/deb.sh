#!/usr/bin/env bash
# The Debian package: its control record, lintian without errors and with only
# the accepted warnings, and every file in its place once unpacked into a
# temporary root, where the program finds its libraries.
set -euo pipefail
# A failing check names itself; set -e alone would end the test without a word.
trap 'echo "deb.sh:$LINENO: failed: $BASH_COMMAND" >&2' ERR
build="$1"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/molvi-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
deb="$work/out/molvi_5.1.0_amd64.deb"
test -f "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
test "$(field Package)" = molvi
test "$(field Version)" = 5.1.0
[[ "$(field Maintainer)" =~ ^.+\ \<.+@.+\>$ ]]
# Dependencies come from the libraries the binaries link.
for dependency in libqt5widgets5 libcurl4 libsodium23 libzip4; do
    grep -q "$dependency" <<<"$(field Depends)" || { echo "Depends lacks $dependency: $(field Depends)" >&2; exit 1; }
done

# Accepted warnings: the package ships private libraries under /usr/lib/molvi,
# for which cpack's maintainer scripts still run ldconfig, and the add-on
# developer tools come without manual pages.
accepted='^W: molvi: (maintscript-calls-ldconfig \[(postinst|postrm)\]|no-manual-page \[usr/bin/molvi(Publish|FileServer)\])$'
lintian --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 || true
if grep -E '^[EW]: ' "$work/lintian" | grep -vE "$accepted" >&2; then
    echo "lintian reported the lines above" >&2
    exit 1
fi
if grep -qE '^(E|X): |internal error|error: ' "$work/lintian"; then
    cat "$work/lintian" >&2
    exit 1
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
# Every file in one of the places it belongs (the SDK keeps its own folders).
places='^\./usr/(lib/molvi/(molviProgram|lib[A-Za-z]+\.so(\.[0-9]+)*|source/img/[a-z]+\.png)|share/applications/molvi小程序\.desktop|share/icons/hicolor/([0-9]+x[0-9]+/apps/molviProgram\.png|scalable/apps/molviProgram\.svg)|share/metainfo/org\.molvi\.molviProgram\.metainfo\.xml|share/doc/molvi/(copyright|changelog\.gz)|include/molvi/.+|lib/cmake/molvi/.+|bin/molvi(Publish|FileServer))$'
(cd "$root" && find . ! -type d) | LC_ALL=C sort >"$work/files"
if grep -vE "$places" "$work/files" >&2; then
    echo "files outside their places (above)" >&2
    exit 1
fi
for needed in usr/lib/molvi/molviProgram usr/lib/molvi/libmolviHost.so usr/share/icons/hicolor/48x48/apps/molviProgram.png \
    usr/include/molvi/addon/addon.h usr/lib/cmake/molvi/molviConfig.cmake; do
    test -e "$root/$needed" || { echo "missing: $needed" >&2; exit 1; }
done
grep -qx 'Exec=/usr/lib/molvi/molviProgram' "$root/usr/share/applications/molvi小程序.desktop"
# Stripped, and the private libraries resolve inside the unpacked tree. The
# tools' output is taken whole first: grep -q ending a pipe early makes the
# writer fail on the closed pipe, which pipefail reports, more often under load.
sections=$(readelf -S "$root/usr/lib/molvi/molviProgram")
if grep -q '\.debug_info' <<<"$sections"; then
    echo "the program is not stripped" >&2
    exit 1
fi
libraries=$(LD_LIBRARY_PATH= ldd "$root/usr/lib/molvi/molviProgram")
if grep -E 'not found' <<<"$libraries" >&2; then
    exit 1
fi
grep -q "$root/usr/lib/molvi/libmolviHost.so" <<<"$libraries"
echo "Debian package is sound ($(wc -l <"$work/files") files)"
